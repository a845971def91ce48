// The Live view: a scope of any set of joints at once (a click on a joint's
// row adds or removes it), the table of all 17, what the robot is doing, and
// the test as it records; once the test is saved, its metrics and verdict are
// drawn on its trace.
'use strict';

const KEPT_FRAMES = 1250;      // 10 s of 8 ms frames
const REDRAW_MS = 100;         // charts redraw at most this often

// The joints charted: those clicked, else the joint under test (or the
// first leg joint).
function scopeJoints() {
  if (page.scope.size) return [...page.scope].sort((a, b) => a - b);
  const test = page.state && page.state.test;
  return [test ? test.joint : 3];
}

function toggleScopeJoint(joint) {
  if (!page.scope.size) for (const j of scopeJoints()) page.scope.add(j);
  if (page.scope.has(joint) && page.scope.size > 1) page.scope.delete(joint);
  else page.scope.add(joint);
  scheduleRedraw();
}

function addFrames(frames) {
  for (const frame of frames) {
    if (frame.n <= page.lastFrame) continue;
    page.frames.push(frame);
    page.lastFrame = frame.n;
    page.received += 1;
    followTest(frame);
  }
  if (page.frames.length > KEPT_FRAMES) page.frames.splice(0, page.frames.length - KEPT_FRAMES);
  document.body.dataset.liveFrames = String(page.received);
  document.body.dataset.lastFrame = String(page.lastFrame);
}

// A test's trace grows frame by frame while it records and stays when it ends.
function followTest(frame) {
  const test = page.state && page.state.test;
  if (!frame.q || !test || test.number !== frame.q) return;
  if (!page.test || page.test.number !== frame.q) {
    page.test = { number: frame.q, joint: test.joint, name: test.name, last: 0, total: test.frames_total,
                  gains: test.gains, measured: [], reference: [], saved: null };
    document.getElementById('test-verdict').textContent = '';
  }
  if (frame.k <= page.test.last || frame.k > test.frames_total) return;
  page.test.last = frame.k;
  const t = (frame.k - 1) * FRAME_MS;
  page.test.measured.push({ x: t, y: frame.m[test.joint] });
  page.test.reference.push({ x: t, y: frame.r[test.joint] });
}

// A test whose recording ended is matched to the run its session saved: the
// newest run of its joint and gains that the page had not seen before.
async function markSavedTest(newRuns) {
  const test = page.test;
  if (!test || test.saved || test.last < test.total) return;
  const g = test.gains || [];
  const match = newestFirst(newRuns).find((r) => r.joint === test.name &&
    Number(r.p) === g[0] && Number(r.i) === g[1] && Number(r.d) === g[2]);
  if (!match) return;
  const run = await fetchRun(match.name);
  if (!run) return;
  test.saved = run;
  const verdict = document.getElementById('test-verdict');
  verdict.innerHTML = '';
  const figures = runLegend(run, match).split(' · ').slice(1, -1).join(' · ');
  verdict.append(`saved as ${run.name} `, verdictBadge(match), figures ? ` ${figures}` : '');
  scheduleRedraw();
}

function showState() {
  const state = page.state;
  if (!state) return;
  document.getElementById('activity').textContent = state.activity;
  const test = state.test;
  const info = document.getElementById('test-info');
  const progress = document.getElementById('progress');
  if (test) {
    const g = test.gains;
    let text = `· ${test.name}: P ${g[0]} I ${g[1]} D ${g[2]} (shifts ${g[3]} ${g[4]} ${g[5]}), ` +
               `target ${test.target_deg.toFixed(1)}°`;
    if (test.held_deg !== test.target_deg) text += ` (held at ${test.held_deg.toFixed(1)}°, its range's end)`;
    info.textContent = text;
    progress.textContent = `· frames recorded ${test.frames_recorded} / ${test.frames_total}`;
  }
}

function showJoints() {
  const body = document.querySelector('#joints tbody');
  const last = page.frames[page.frames.length - 1];
  if (!last) return;
  const test = page.state && page.state.test;
  if (body.rows.length !== page.joints.length) {
    body.innerHTML = '';
    page.joints.forEach((name, joint) => {
      const row = body.insertRow();
      row.dataset.joint = String(joint);
      for (let c = 0; c < 4; ++c) row.insertCell();
      row.cells[0].textContent = name;
      row.addEventListener('click', () => toggleScopeJoint(joint));
    });
  }
  const charted = new Set(scopeJoints());
  page.joints.forEach((name, joint) => {
    const row = body.rows[joint];
    row.cells[1].textContent = last.m[joint].toFixed(2);
    row.cells[2].textContent = last.r[joint].toFixed(2);
    row.cells[3].textContent = ((100 * last.p[joint]) / PWM_FULL_SCALE).toFixed(1);
    row.classList.toggle('under-test', !!test && test.joint === joint);
    row.classList.toggle('charted', charted.has(joint));
  });
}

function drawLive() {
  const joints = scopeJoints();
  const t0 = page.frames.length ? page.frames[page.frames.length - 1].t : 0;
  const angle = [];
  const pwm = [];
  joints.forEach((joint, i) => {
    const colour = COLOURS[i % COLOURS.length];
    const name = page.joints[joint] || String(joint);
    angle.push(series(name, page.frames.map((f) => ({ x: f.t - t0, y: f.m[joint] })), colour));
    angle.push(series('', page.frames.map((f) => ({ x: f.t - t0, y: f.r[joint] })), colour, [6, 4]));
    pwm.push(series(name, page.frames.map((f) => ({ x: f.t - t0, y: (100 * f.p[joint]) / PWM_FULL_SCALE })), colour));
  });
  document.getElementById('chart-joint').textContent = joints.map((j) => page.joints[j] || '').join(', ');
  const chart = page.charts.liveAngle;
  chart.data.datasets = angle;
  chart.update('none');
  page.charts.livePwm.data.datasets = pwm;
  page.charts.livePwm.update('none');
  chart.canvas.dataset.points = String(angle.length ? angle[0].data.length : 0);
  chart.canvas.dataset.joints = joints.map((j) => page.joints[j]).join(',');
  drawTest();
}

function drawTest() {
  const test = page.test;
  const chart = page.charts.testAngle;
  if (!test) return;
  document.getElementById('test-title').textContent = `${test.number}: ${test.name}`;
  chart.data.datasets = [series('measured', test.measured, COLOURS[0]),
                         series('reference', test.reference, COLOURS[1], [6, 4])];
  // The test's chart counts from its first frame; the run's marks from t = 0.
  const run = test.saved;
  chart.options.plugins.annotation.annotations =
    run ? runMarks(run, COLOURS[0], 'test', run.onset_ms, (v) => v, (test.total - 1) * FRAME_MS) : {};
  chart.update('none');
  chart.canvas.dataset.points = String(test.measured.length);
  chart.canvas.dataset.marked = run ? run.name : '';
}

function scheduleRedraw() {
  if (page.redrawDue) return;
  page.redrawDue = true;
  setTimeout(() => {
    page.redrawDue = false;
    if (document.hidden) return;  // a tab in the background draws when it is shown
    showState();
    showJoints();
    drawLive();
  }, REDRAW_MS);
}
