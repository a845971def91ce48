// The forms that start tests from the page: one step test, and a P × D grid
// of them. kineta validates every field and queues the runs; the page shows
// each refusal beside its field and follows the runs on the event stream.
// Every request that starts something carries the page's token.
'use strict';

const GAIN_FIELDS = ['p', 'i', 'd', 'p_shift', 'i_shift', 'd_shift'];

// The token the page was opened with (`/?token=…`), kept for the tab's life
// and taken out of the address bar so it is not bookmarked or shared.
function pageToken() {
  const query = new URLSearchParams(location.search);
  const given = query.get('token');
  if (given) {
    sessionStorage.setItem('kineta-token', given);
    query.delete('token');
    const rest = query.toString();
    history.replaceState(null, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
  }
  return sessionStorage.getItem('kineta-token') || '';
}

async function postJson(path, body) {
  const answer = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Kineta-Token': page.token },
    body: JSON.stringify(body),
  });
  let reply = {};
  try { reply = await answer.json(); } catch (error) { reply = {}; }
  return { status: answer.status, reply };
}

// A field's text as JSON: a number when it reads as one, else the text
// itself, so that kineta names what is wrong with it.
function fieldValue(form, name) {
  const input = form.elements[name];
  const text = input.value.trim();
  if (input.type === 'number' && input.validity.badInput) return 'not a number';
  return text !== '' && Number.isFinite(Number(text)) ? Number(text) : text;
}

function listValue(form, name) {
  const text = form.elements[name].value.trim();
  return text.split(/[\s,]+/).filter((w) => w !== '').map((w) => (Number.isFinite(Number(w)) ? Number(w) : w));
}

function showFieldErrors(form, errors) {
  for (const slot of form.querySelectorAll('.error')) {
    const message = errors[slot.dataset.for] || '';
    slot.textContent = message;
    const input = form.elements[slot.dataset.for];
    if (input) input.setAttribute('aria-invalid', message ? 'true' : 'false');
  }
  // A refusal that names no field of the form still gets said.
  const known = new Set([...form.querySelectorAll('.error')].map((s) => s.dataset.for));
  return Object.entries(errors).filter(([field]) => !known.has(field))
    .map(([field, message]) => `${field}: ${message}`).join('; ');
}

// What a refusal says, from the reply's own words where it has them.
function refusalText(status, reply) {
  const said = reply.error || reply.message || '';
  if (status === 429) return said || 'the queue is full: wait for the runs queued to finish';
  if (status === 403) return said || 'refused: open the page from the address kineta printed (with its token)';
  return said || `refused (${status})`;
}

// The joints a test may step, each with its default gains and its range.
function testJoints() {
  const joints = (page.config && page.config.joints) || [];
  return joints.filter((j) => j && typeof j === 'object' && j.name);
}

function defaultGainsFor(jointName) {
  return testJoints().find((j) => j.name === jointName) || null;
}

function fillGains(form, jointName, fields) {
  const gains = defaultGainsFor(jointName);
  const range = form.querySelector('.range');
  if (range) {
    range.textContent = gains && isNumber(gains.min_deg)
      ? `${formatFigure(gains.min_deg, 0)}° to ${formatFigure(gains.max_deg, 0)}°` : '';
  }
  if (!gains) return;
  for (const field of fields) if (isNumber(gains[field]) && form.elements[field]) form.elements[field].value = gains[field];
}

// All 17 joints, those a test cannot step (kineta tests the leg joints, as
// sweep does) shown but not to be chosen.
function fillJoints(select) {
  select.innerHTML = '';
  const joints = testJoints();
  const names = page.joints.length ? page.joints : joints.map((j) => j.name);
  for (const name of names) {
    const joint = joints.find((j) => j.name === name);
    const range = joint && isNumber(joint.min_deg)
      ? ` ${formatFigure(joint.min_deg, 0)}° to ${formatFigure(joint.max_deg, 0)}°` : '';
    const option = new Option(joint ? name : `${name} (not a leg joint)`, name);
    option.title = joint ? `range${range}` : 'kineta tests the leg joints';
    option.disabled = !joint;
    select.add(option);
  }
  if (joints.length) select.value = joints[0].name;
}

// Runs started here, by name: the page overlays each on the run before it.
const started = new Map();  // name -> {kind: 'run'|'grid', previous}

function newestRunName() {
  const newest = newestFirst(page.runs);
  return newest.length ? newest[0].name : null;
}

async function submitStep(event) {
  event.preventDefault();
  const form = event.target;
  const status = document.getElementById('step-status');
  const body = { joint: form.elements.joint.value };
  for (const field of GAIN_FIELDS) body[field] = fieldValue(form, field);
  body.target_deg = fieldValue(form, 'target_deg');
  status.textContent = 'sending…';
  const { status: code, reply } = await postJson('/api/runs', body);
  if (code === 202) {
    showFieldErrors(form, {});
    started.set(reply.name, { kind: 'run', previous: newestRunName(), state: 'queued' });
    status.textContent = `queued: ${reply.name}`;
    status.dataset.name = reply.name;
    return;
  }
  const rest = showFieldErrors(form, reply.errors || {});
  status.textContent = code === 400 ? (rest || 'nothing was run: see the fields marked') : refusalText(code, reply);
}

async function submitGrid(event) {
  event.preventDefault();
  const form = event.target;
  const status = document.getElementById('grid-status');
  const body = { joint: form.elements.joint.value, p: listValue(form, 'p'), d: listValue(form, 'd'),
                 i: fieldValue(form, 'i'), target_deg: fieldValue(form, 'target_deg') };
  status.textContent = 'sending…';
  const { status: code, reply } = await postJson('/api/grids', body);
  if (code === 202) {
    showFieldErrors(form, {});
    started.set(reply.name, { kind: 'grid', state: 'queued' });
    status.textContent = `queued: grid ${reply.name}`;
    return;
  }
  const rest = showFieldErrors(form, reply.errors || {});
  status.textContent = code === 400 ? (rest || 'nothing was run: see the fields marked') : refusalText(code, reply);
}

// A test's progress from the event stream: {kind: run|grid, name, state:
// queued|running|done|failed, error}.
function followRunProgress(progress) {
  const name = progress.name;
  const state = progress.state;
  const mine = started.get(name);
  const line = progress.kind === 'grid' ? document.getElementById('grid-status')
    : document.getElementById('step-status');
  if (mine) {
    mine.state = state;
    const detail = progress.error || progress.message || '';
    const waiting = [...started.values()].filter((t) => t !== mine && t.kind === mine.kind && t.state === 'queued').length;
    line.textContent = `${mine.kind === 'grid' ? 'grid ' : ''}${name}: ${state}${detail ? ' – ' + detail : ''}` +
      (waiting ? ` · ${waiting} more waiting` : '');
  }
  if (state !== 'done') return;
  if (progress.kind === 'grid') {
    loadGrids(name);
  } else {
    // Overlaid on the run before it as soon as the table has it.
    page.afterLoad = () => {
      if (!page.runs.some((r) => r.name === name)) return false;
      const previous = mine && mine.previous;
      page.selected = new Set([name, ...(previous && previous !== name ? [previous] : [])]);
      return true;
    };
    loadRuns();
  }
}

function setUpForms() {
  const config = page.config || {};
  // Read-only, or a page that runs no tests (an older kineta): no forms.
  const off = !!config.readonly || config.tests === false || testJoints().length === 0;
  const forms = ['step-form', 'grid-form'].map((id) => document.getElementById(id));
  for (const form of forms) {
    form.hidden = off;
    fillJoints(form.elements.joint);
  }
  const note = document.getElementById('readonly-note');
  note.hidden = !off;
  if (!config.readonly) note.textContent = 'This page starts no tests; they are started from the terminal.';
  const [step, grid] = forms;
  fillGains(step, step.elements.joint.value, GAIN_FIELDS);
  fillGains(grid, grid.elements.joint.value, ['i']);
  step.elements.target_deg.value = 30;
  grid.elements.target_deg.value = 30;
  grid.elements.p.value = '8, 16, 32, 64';
  grid.elements.d.value = '0, 1, 2, 4';
  step.elements.joint.addEventListener('change', () => fillGains(step, step.elements.joint.value, GAIN_FIELDS));
  grid.elements.joint.addEventListener('change', () => fillGains(grid, grid.elements.joint.value, ['i']));
  step.addEventListener('submit', submitStep);
  grid.addEventListener('submit', submitGrid);
}
