// The runs table of the Runs view: the columns a tuner reads (more behind a
// toggle), newest run first, filtered by joint, sorted by a click on a
// heading, with a box to overlay each run and a button to pin it as the
// reference.
'use strict';

// Ranked columns: only a settled run has a value to rank, so whichever way
// they are sorted the others come after every settled run, however small
// their figure.
const RANK_COLUMNS = new Set(['itae_ms_s', 'iae_ms', 'settling_ms']);

// The robot column says something only when the runs came from more than one.
function robotsDiffer(runs) {
  return new Set(runs.map((r) => r.robot ?? '').filter((robot) => robot !== '')).size > 1;
}

function shownColumns() {
  return RUN_COLUMNS.filter((c) => {
    if (c.key === 'robot') return robotsDiffer(page.runs);
    return !c.more || page.moreColumns;
  });
}

// Newest first: by the journal's time where the catalogue has it, else by
// the catalogue's order of saving (later is newer).
function newestFirst(runs) {
  return runs.map((run, index) => ({ run, index }))
    .sort((a, b) => {
      const ta = a.run.saved_at || '';
      const tb = b.run.saved_at || '';
      if (ta !== tb) return ta < tb ? 1 : -1;
      return b.index - a.index;
    })
    .map((entry) => entry.run);
}

function sortedRuns(runs) {
  const newest = newestFirst(runs);
  const column = RUN_COLUMNS.find((c) => c.key === page.sortKey);
  if (!column) return newest;
  const sign = page.sortUp ? 1 : -1;
  const rank = (run) => (RANK_COLUMNS.has(column.key) && run.verdict !== 'settled' ? 1 : 0);
  const missing = (run) => (column.text || column.badge ? !columnValue(column, run) : !isNumber(columnValue(column, run)));
  return newest.map((run, index) => ({ run, index })).sort((a, b) => {
    // Runs without the figure come last whichever way up, then the unranked.
    const ma = missing(a.run) ? 1 : 0;
    const mb = missing(b.run) ? 1 : 0;
    if (ma !== mb) return ma - mb;
    if (rank(a.run) !== rank(b.run)) return rank(a.run) - rank(b.run);
    const x = columnValue(column, a.run);
    const y = columnValue(column, b.run);
    let order = 0;
    if (isNumber(x) && isNumber(y)) order = Number(x) - Number(y);
    else order = String(x ?? '').localeCompare(String(y ?? ''), undefined, { numeric: true });
    return order !== 0 ? sign * order : a.index - b.index;
  }).map((entry) => entry.run);
}

function showJointFilter() {
  const select = document.getElementById('joint-filter');
  const joints = [...new Set(page.runs.map((r) => r.joint).filter((j) => j))].sort();
  const kept = select.value;
  select.innerHTML = '<option value="">all</option>';
  for (const joint of joints) select.add(new Option(joint, joint));
  select.value = joints.includes(kept) ? kept : '';
}

function showHead(columns) {
  const head = document.querySelector('#runs-table thead tr');
  head.innerHTML = '';
  const plain = (text, title) => {
    const cell = document.createElement('th');
    cell.textContent = text;
    if (title) cell.title = title;
    cell.className = 'plain';
    head.appendChild(cell);
  };
  plain('overlay');
  plain('pin', 'the run the others are compared with');
  for (const column of columns) {
    const cell = document.createElement('th');
    cell.dataset.key = column.key;
    const arrow = column.key === page.sortKey ? (page.sortUp ? ' ▲' : ' ▼') : '';
    cell.textContent = column.head + arrow;
    cell.title = 'sort by ' + column.head;
    if (!column.text && !column.badge) cell.classList.add('number');
    // A heading sorts from the keyboard too, and says which way it sorts.
    cell.tabIndex = 0;
    cell.setAttribute('aria-sort', column.key !== page.sortKey ? 'none' : page.sortUp ? 'ascending' : 'descending');
    const sort = () => {
      page.sortUp = page.sortKey === column.key ? !page.sortUp : true;
      page.sortKey = column.key;
      showRuns();
      const again = document.querySelector(`#runs-table th[data-key="${column.key}"]`);
      if (again) again.focus();
    };
    cell.addEventListener('click', sort);
    cell.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      sort();
    });
    head.appendChild(cell);
  }
  plain('file');
}

function showRow(body, run, columns) {
  const row = body.insertRow();
  row.dataset.name = run.name;
  if (run.name === overlay.pinned) row.classList.add('pinned');
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.setAttribute('aria-label', 'overlay ' + run.name);
  box.checked = page.selected.has(run.name);
  box.addEventListener('change', () => {
    if (box.checked) page.selected.add(run.name); else page.selected.delete(run.name);
    drawOverlay([...page.selected]);
  });
  row.insertCell().appendChild(box);
  const pin = document.createElement('button');
  pin.type = 'button';
  pin.className = 'pin';
  pin.textContent = run.name === overlay.pinned ? 'pinned' : 'pin';
  pin.setAttribute('aria-label', 'pin ' + run.name);
  pin.addEventListener('click', () => pinRun(run.name));
  row.insertCell().appendChild(pin);
  for (const column of columns) {
    const cell = row.insertCell();
    cell.dataset.key = column.key;
    if (column.badge) cell.appendChild(verdictBadge(run));
    else cell.textContent = formatCell(column, run);
    if (!column.text && !column.badge) cell.classList.add('number');
  }
  const link = document.createElement('a');
  link.href = '/files/' + encodeURIComponent(run.name);
  link.textContent = 'download';
  link.setAttribute('download', run.name);
  row.insertCell().appendChild(link);
}

function showRuns() {
  const columns = shownColumns();
  showHead(columns);
  const joint = document.getElementById('joint-filter').value;
  const runs = page.runs.filter((r) => !joint || r.joint === joint);
  const body = document.querySelector('#runs-table tbody');
  body.innerHTML = '';
  for (const run of sortedRuns(runs)) showRow(body, run, columns);
  document.getElementById('run-count').textContent =
    joint ? `${runs.length} of ${page.runs.length} runs` : `${page.runs.length} runs`;
}

function setUpRunsTable() {
  const filter = document.getElementById('joint-filter');
  filter.addEventListener('change', () => showRuns());
  const more = document.getElementById('more-columns');
  more.addEventListener('change', () => { page.moreColumns = more.checked; showRuns(); });
}
