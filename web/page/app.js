// kineta's web page: the Live view of a running session, streamed by
// Server-Sent Events, and the Runs view of the storage folder, where tests
// are started, read and compared. Everything it loads comes from kineta
// itself. This file holds the page's state, its views and the stream; the
// other files of the page each hold one part of it.
'use strict';

const page = {
  token: '',
  config: null,          // /api/config: joints, default gains, readonly
  joints: [],
  frames: [],            // the last KEPT_FRAMES live frames, oldest first
  lastFrame: 0,
  received: 0,
  state: null,
  scope: new Set(),      // the joints the Live view charts (empty: the one under test)
  test: null,            // {number, joint, name, measured: [], reference: [], saved}
  runs: [],
  sortKey: null,         // null: newest first
  sortUp: true,
  moreColumns: false,
  selected: new Set(),
  charts: {},
  redrawDue: false,
  afterLoad: null,       // run once the table has what it waits for; true when done
};

// `asked`: the answer of a request already sent for the table, if any.
async function loadRuns(asked = null) {
  const answer = await (asked || fetch('/api/runs'));
  if (!answer.ok) return;
  const before = new Set(page.runs.map((r) => r.name));
  const first = !page.loadedOnce;
  page.loadedOnce = true;
  page.runs = await answer.json();
  overlay.cache.clear();
  const names = new Set(page.runs.map((r) => r.name));
  // A grid's run ("GRID/RUN") is not the folder's: it stays while the grid does.
  for (const name of [...page.selected]) if (!names.has(name) && !name.includes('/')) page.selected.delete(name);
  if (overlay.pinned && !names.has(overlay.pinned)) overlay.pinned = null;
  // When the page opens, the last two runs are overlaid: never an empty chart.
  if (first && page.selected.size === 0) {
    for (const run of newestFirst(page.runs).slice(0, 2)) page.selected.add(run.name);
  }
  if (page.afterLoad && page.afterLoad()) page.afterLoad = null;
  showJointFilter();
  showRuns();
  drawOverlay([...page.selected]);
  showHeatSources();
  if (!first) markSavedTest(page.runs.filter((r) => !before.has(r.name)));
}

async function loadConfig() {
  const answer = await fetch('/api/config').catch(() => null);
  page.config = answer && answer.ok ? await answer.json() : { tests: false };
}

// ---- views and the stream ----

document.addEventListener('visibilitychange', () => { if (!document.hidden) scheduleRedraw(); });

function showView(view) {
  for (const name of ['live', 'runs']) {
    document.getElementById(name).hidden = name !== view;
    document.getElementById('tab-' + name).classList.toggle('active', name === view);
  }
}

function parseEvent(event) {
  try { return JSON.parse(event.data); } catch (error) { return null; }
}

function openStream() {
  const stream = new EventSource('/api/events?after=' + page.lastFrame);
  const connection = document.getElementById('connection');
  stream.addEventListener('open', () => { connection.textContent = 'connected'; });
  stream.addEventListener('error', () => { connection.textContent = 'reconnecting…'; });
  stream.addEventListener('live', (event) => {
    const batch = parseEvent(event);
    if (!batch) return;
    if (batch.state) page.state = batch.state;
    addFrames(batch.frames);
    scheduleRedraw();
    document.dispatchEvent(new CustomEvent('kineta:live', { detail: batch }));
  });
  stream.addEventListener('runs', () => { loadRuns(); });
  // A test's or a grid's progress: queued, running, done or failed.
  stream.addEventListener('test', (event) => { const p = parseEvent(event); if (p) followRunProgress(p); });
}

async function start() {
  page.token = pageToken();
  page.charts.liveAngle = lineChart('live-angle', 'angle [°]', 't [s], 0 = now');
  page.charts.livePwm = lineChart('live-pwm', 'PWM [%]', 't [s], 0 = now');
  page.charts.testAngle = lineChart('test-angle', 'angle [°]', 't [ms] from the test\'s start');
  page.charts.overlayAngle = overlayChart();
  page.charts.overlayPwm = lineChart('overlay-pwm', 'PWM [%]', 't [ms] from the reference change');
  setUpHeatMap();
  setUpRunsTable();
  for (const button of document.querySelectorAll('nav button')) {
    button.addEventListener('click', () => showView(button.dataset.view));
  }
  document.getElementById('normalised').addEventListener('change', (event) => {
    overlay.normalised = event.target.checked;
    drawOverlay([...page.selected]);
  });
  document.getElementById('reset-zoom').addEventListener('click', () => resetOverlayZoom());
  // What the page needs asked for at once: its opening is as slow as the
  // slowest answer, not their sum.
  const runsRead = fetch('/api/runs');
  const gridsRead = loadGrids();
  const [session] = await Promise.all([fetch('/api/session').then((a) => a.json()), loadConfig()]);
  page.joints = session.joints;
  setUpForms();
  const wanted = new URLSearchParams(location.hash.slice(1));
  for (const name of (wanted.get('runs') || '').split(',')) if (name) page.selected.add(name);
  showView(session.live && !wanted.has('runs') ? 'live' : 'runs');
  document.getElementById('no-session').hidden = session.live;
  if (session.live) {
    const snapshot = await (await fetch('/api/live')).json();
    if (snapshot.state) page.state = snapshot.state;
    addFrames(snapshot.frames);
    scheduleRedraw();
    document.dispatchEvent(new CustomEvent('kineta:live', { detail: snapshot }));
  }
  await gridsRead;
  await loadRuns(runsRead);
  openStream();
}

start();
