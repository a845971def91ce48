// kineta's web page: the Live view of a running session, streamed by
// Server-Sent Events, and the Runs view of the storage folder. Everything it
// loads comes from kineta itself.
'use strict';

const KEPT_FRAMES = 1250;      // 10 s of 8 ms frames
const REDRAW_MS = 100;         // charts redraw at most this often
const PWM_FULL_SCALE = 32767;
const COLOURS = ['#2b6cb0', '#c53030', '#2f855a', '#b7791f', '#6b46c1', '#0987a0', '#d53f8c', '#4a5568'];

const page = {
  joints: [],
  frames: [],            // the last KEPT_FRAMES live frames, oldest first
  lastFrame: 0,
  received: 0,
  state: null,
  chartedJoint: null,    // null: the joint under test (or the first leg joint)
  test: null,            // {number, joint, name, measured: [], reference: []}
  runs: [],
  sortKey: 'name',
  sortUp: true,
  selected: new Set(),
  charts: {},
  redrawDue: false,
};

// ---- charts ----

function lineChart(canvasId, yTitle, xTitle) {
  return new Chart(document.getElementById(canvasId), {
    type: 'line',
    data: { datasets: [] },
    options: {
      animation: false, parsing: false, normalized: true, responsive: true,
      maintainAspectRatio: false,
      elements: { point: { radius: 0 }, line: { borderWidth: 1.5 } },
      scales: {
        x: { type: 'linear', title: { display: true, text: xTitle } },
        y: { title: { display: true, text: yTitle } },
      },
      plugins: {
        legend: { labels: { boxWidth: 12, filter: (item) => item.text !== '' } },
        // More frames than pixels are drawn as their min and max per pixel.
        decimation: { enabled: true, algorithm: 'min-max' },
      },
    },
  });
}

function series(label, points, colour, dash) {
  return { label, data: points, borderColor: colour, backgroundColor: colour,
           borderDash: dash || [], pointRadius: 0 };
}

// ---- live ----

function chartedJoint() {
  if (page.chartedJoint !== null) return page.chartedJoint;
  const test = page.state && page.state.test;
  return test ? test.joint : 3;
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
    page.test = { number: frame.q, joint: test.joint, name: test.name, last: 0,
                  measured: [], reference: [] };
  }
  if (frame.k <= page.test.last || frame.k > test.frames_total) return;
  page.test.last = frame.k;
  const t = (frame.k - 1) * 8;
  page.test.measured.push({ x: t, y: frame.m[test.joint] });
  page.test.reference.push({ x: t, y: frame.r[test.joint] });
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
      row.addEventListener('click', () => { page.chartedJoint = joint; scheduleRedraw(); });
    });
  }
  page.joints.forEach((name, joint) => {
    const row = body.rows[joint];
    row.cells[1].textContent = last.m[joint].toFixed(2);
    row.cells[2].textContent = last.r[joint].toFixed(2);
    row.cells[3].textContent = String(last.p[joint]);
    row.classList.toggle('under-test', !!test && test.joint === joint);
    row.classList.toggle('charted', chartedJoint() === joint);
  });
}

function drawLive() {
  const joint = chartedJoint();
  const t0 = page.frames.length ? page.frames[page.frames.length - 1].t : 0;
  const measured = page.frames.map((f) => ({ x: f.t - t0, y: f.m[joint] }));
  const reference = page.frames.map((f) => ({ x: f.t - t0, y: f.r[joint] }));
  const pwm = page.frames.map((f) => ({ x: f.t - t0, y: (100 * f.p[joint]) / PWM_FULL_SCALE }));
  document.getElementById('chart-joint').textContent = page.joints[joint] || '';
  const angle = page.charts.liveAngle;
  angle.data.datasets = [series('measured', measured, COLOURS[0]),
                         series('reference', reference, COLOURS[1], [6, 4])];
  angle.update('none');
  page.charts.livePwm.data.datasets = [series('PWM duty', pwm, COLOURS[2])];
  page.charts.livePwm.update('none');
  angle.canvas.dataset.points = String(measured.length);

  const test = page.test;
  const testChart = page.charts.testAngle;
  if (test) {
    document.getElementById('test-title').textContent = `${test.number}: ${test.name}`;
    testChart.data.datasets = [series('measured', test.measured, COLOURS[0]),
                               series('reference', test.reference, COLOURS[1], [6, 4])];
    testChart.update('none');
    testChart.canvas.dataset.points = String(test.measured.length);
  }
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

// ---- runs ----

function isNumber(value) {
  return value !== null && value !== '' && !Number.isNaN(Number(value));
}

// The columns a run is ranked by: only a settled run has a value to rank, so
// whichever way they are sorted the others come after every settled run,
// however small their figure.
const RANK_COLUMNS = new Set(['itae_ms_s', 'iae_ms', 'settling_ms']);

function sortedRuns() {
  const key = page.sortKey;
  const sign = page.sortUp ? 1 : -1;
  return [...page.runs].sort((a, b) => {
    if (RANK_COLUMNS.has(key)) {
      const ranked = (run) => (run.verdict === 'settled' ? 0 : 1);
      if (ranked(a) !== ranked(b)) return ranked(a) - ranked(b);
    }
    const x = a[key];
    const y = b[key];
    if (isNumber(x) && isNumber(y)) return sign * (Number(x) - Number(y));
    return sign * String(x ?? '').localeCompare(String(y ?? ''));
  });
}

// The robot column says something only when the runs came from more than one.
function robotsDiffer(runs) {
  return new Set(runs.map((r) => r.robot ?? '').filter((robot) => robot !== '')).size > 1;
}

function showRuns() {
  const shown = (k) => k !== 'name' && k !== 'file' && (k !== 'robot' || robotsDiffer(page.runs));
  const columns = page.runs.length ? Object.keys(page.runs[0]).filter(shown) : [];
  const head = document.querySelector('#runs-table thead tr');
  head.innerHTML = '';
  for (const key of ['', 'name', ...columns, '']) {
    const cell = document.createElement('th');
    cell.textContent = key + (key && key === page.sortKey ? (page.sortUp ? ' ▲' : ' ▼') : '');
    if (key) {
      cell.addEventListener('click', () => {
        page.sortUp = page.sortKey === key ? !page.sortUp : true;
        page.sortKey = key;
        showRuns();
      });
    }
    head.appendChild(cell);
  }
  const body = document.querySelector('#runs-table tbody');
  body.innerHTML = '';
  for (const run of sortedRuns()) {
    const row = body.insertRow();
    row.dataset.name = run.name;
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = page.selected.has(run.name);
    box.addEventListener('change', () => {
      if (box.checked) page.selected.add(run.name); else page.selected.delete(run.name);
      drawOverlay();
    });
    row.insertCell().appendChild(box);
    row.insertCell().textContent = run.name;
    for (const key of columns) row.insertCell().textContent = run[key] ?? '';
    const link = document.createElement('a');
    link.href = '/files/' + encodeURIComponent(run.name);
    link.textContent = 'download';
    link.setAttribute('download', run.name);
    row.insertCell().appendChild(link);
  }
  document.getElementById('run-count').textContent = `${page.runs.length} runs`;
}

async function loadRuns() {
  const answer = await fetch('/api/runs');
  if (!answer.ok) return;
  page.runs = await answer.json();
  const names = new Set(page.runs.map((r) => r.name));
  for (const name of [...page.selected]) if (!names.has(name)) page.selected.delete(name);
  showRuns();
  drawOverlay();
}

async function drawOverlay() {
  const names = [...page.selected].sort();
  const runs = await Promise.all(names.map(async (name) => {
    const answer = await fetch('/api/runs/' + encodeURIComponent(name));
    return answer.ok ? answer.json() : null;
  }));
  const angle = [];
  const pwm = [];
  let drawn = 0;
  const withRobot = robotsDiffer(runs.filter((run) => run));
  runs.forEach((run, i) => {
    if (!run) return;
    drawn += 1;
    const colour = COLOURS[i % COLOURS.length];
    const at = (k) => k * run.frame_ms - run.onset_ms;
    const named = run.run ? `${run.name} (${run.run})` : run.name;
    const label = withRobot ? `${named} [${run.robot || 'robot not journalled'}]` : named;
    angle.push(series(label, run.measured.map((y, k) => ({ x: at(k), y })), colour));
    angle.push(series(`${run.name} reference`, run.reference.map((y, k) => ({ x: at(k), y })), colour, [6, 4]));
    const end = at(run.measured.length - 1);
    for (const side of [1, -1]) {
      const y = run.final_deg + side * run.band_deg;
      angle.push(series(side > 0 ? `${run.name} settling band` : '', [{ x: 0, y }, { x: end, y }], colour, [2, 3]));
    }
    pwm.push(series(run.name, run.pwm.map((p, k) => ({ x: at(k), y: (100 * p) / PWM_FULL_SCALE })), colour));
  });
  const chart = page.charts.overlayAngle;
  chart.data.datasets = angle;
  chart.update('none');
  page.charts.overlayPwm.data.datasets = pwm;
  page.charts.overlayPwm.update('none');
  chart.canvas.dataset.runs = String(drawn);
}

// ---- views and the stream ----

document.addEventListener('visibilitychange', () => { if (!document.hidden) scheduleRedraw(); });

function showView(view) {
  for (const name of ['live', 'runs']) {
    document.getElementById(name).hidden = name !== view;
    document.getElementById('tab-' + name).classList.toggle('active', name === view);
  }
}

function openStream() {
  const stream = new EventSource('/api/events?after=' + page.lastFrame);
  const connection = document.getElementById('connection');
  stream.addEventListener('open', () => { connection.textContent = 'connected'; });
  stream.addEventListener('error', () => { connection.textContent = 'reconnecting…'; });
  stream.addEventListener('live', (event) => {
    const batch = JSON.parse(event.data);
    if (batch.state) page.state = batch.state;
    addFrames(batch.frames);
    scheduleRedraw();
  });
  stream.addEventListener('runs', () => { loadRuns(); });
}

async function start() {
  page.charts.liveAngle = lineChart('live-angle', 'angle [°]', 't [s], 0 = now');
  page.charts.livePwm = lineChart('live-pwm', 'PWM [%]', 't [s], 0 = now');
  page.charts.testAngle = lineChart('test-angle', 'angle [°]', 't [ms] from the test\'s start');
  page.charts.overlayAngle = lineChart('overlay-angle', 'angle [°]', 't [ms]');
  page.charts.overlayPwm = lineChart('overlay-pwm', 'PWM [%]', 't [ms]');
  for (const button of document.querySelectorAll('nav button')) {
    button.addEventListener('click', () => showView(button.dataset.view));
  }
  const session = await (await fetch('/api/session')).json();
  page.joints = session.joints;
  const wanted = new URLSearchParams(location.hash.slice(1));
  for (const name of (wanted.get('runs') || '').split(',')) if (name) page.selected.add(name);
  showView(session.live && !wanted.has('runs') ? 'live' : 'runs');
  document.getElementById('no-session').hidden = session.live;
  if (session.live) {
    const snapshot = await (await fetch('/api/live')).json();
    if (snapshot.state) page.state = snapshot.state;
    addFrames(snapshot.frames);
    scheduleRedraw();
  }
  await loadRuns();
  openStream();
}

start();
