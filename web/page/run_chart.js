// The charts of recorded runs: the overlay of the Runs view (angle above, PWM
// below), each run's metrics marked on it, a cursor that reads values, zoom,
// a normalised view and one run pinned as the reference; and the marks a test
// of the Live view gets once it is saved. Chart.js draws everything, with its
// zoom and annotation plugins.
'use strict';

const COLOURS = ['#2b6cb0', '#c53030', '#2f855a', '#b7791f', '#6b46c1', '#0987a0', '#d53f8c', '#4a5568'];
const FRAME_MS = 8;
// The time axis opens at three settling times of the slowest settled run, as
// `kineta plot` opens, and at least 10 frames; a few frames before the step
// show where the joint started.
const WINDOW_SETTLING_TIMES = 3;
const LEAST_WINDOW_MS = 10 * FRAME_MS;
const LEAD_MS = 4 * FRAME_MS;

// The cursor reads every drawn trace at the pointer's time: the point of each
// dataset nearest to it along the time axis.
Chart.Interaction.modes.eachTrace = (chart, event) => {
  const position = Chart.helpers.getRelativePosition(event, chart);
  const items = [];
  chart.data.datasets.forEach((dataset, datasetIndex) => {
    if (!dataset.readable || !chart.isDatasetVisible(datasetIndex)) return;
    const points = chart.getDatasetMeta(datasetIndex).data;
    let best = -1;
    let bestDistance = Infinity;
    points.forEach((point, index) => {
      const distance = Math.abs(point.x - position.x);
      if (distance < bestDistance) { bestDistance = distance; best = index; }
    });
    if (best >= 0 && bestDistance < 20) items.push({ element: points[best], datasetIndex, index: best });
  });
  return items;
};

function lineChart(canvasId, yTitle, xTitle, extra = {}) {
  return new Chart(document.getElementById(canvasId), {
    type: 'line',
    data: { datasets: [] },
    options: {
      animation: false, parsing: false, normalized: true, responsive: true,
      maintainAspectRatio: false,
      elements: { point: { radius: 0, hitRadius: 4 }, line: { borderWidth: 1.5 } },
      interaction: extra.interaction || { mode: 'nearest', axis: 'x', intersect: false },
      scales: {
        x: { type: 'linear', title: { display: true, text: xTitle } },
        y: { title: { display: true, text: yTitle } },
      },
      plugins: {
        legend: extra.legend || { labels: { boxWidth: 12, filter: (item) => item.text !== '' } },
        // More frames than pixels are drawn as their min and max per pixel.
        decimation: { enabled: true, algorithm: 'min-max' },
        annotation: { annotations: {} },
        tooltip: extra.tooltip || { enabled: true },
        zoom: extra.zoom || { zoom: { wheel: { enabled: false } } },
      },
      onHover: extra.onHover,
    },
  });
}

function series(label, points, colour, dash, more = {}) {
  return { label, data: points, borderColor: colour, backgroundColor: colour,
           borderDash: dash || [], pointRadius: 0, ...more };
}

// The marks of one run, as annotations: the settling band from t = 0 and
// the settling time, the 10–90 % rise as a box between its levels, the peak.
// `shiftMs` moves them onto a time axis of another origin; `y` maps angles
// (for the normalised view).
function runMarks(run, colour, key, shiftMs = 0, y = (v) => v, endMs = null, labelRow = 0) {
  const marks = {};
  const end = endMs ?? (run.measured.length - 1) * run.frame_ms - run.onset_ms + shiftMs;
  const lower = y(run.final_deg - run.band_deg);
  const upper = y(run.final_deg + run.band_deg);
  marks[key + '-band'] = {
    type: 'box', runName: run.name, xMin: shiftMs, xMax: end,
    yMin: Math.min(lower, upper), yMax: Math.max(lower, upper),
    backgroundColor: colour + '18', borderColor: colour + '80', borderWidth: 1, borderDash: [2, 3],
  };
  if (run.settling_ms >= 0) {
    marks[key + '-settling'] = {
      type: 'line', runName: run.name, xMin: run.settling_ms + shiftMs, xMax: run.settling_ms + shiftMs,
      borderColor: colour, borderWidth: 1, borderDash: [4, 3],
      label: { enabled: true, content: `ts ${run.settling_ms.toFixed(1)} ms`, position: 'start',
               backgroundColor: colour + 'cc', font: { size: 10 }, yAdjust: 20 * labelRow },
    };
  }
  if (run.rise_start_ms >= 0 && run.rise_end_ms >= 0) {
    const move = run.final_deg - run.start_deg;
    const at10 = y(run.start_deg + 0.1 * move);
    const at90 = y(run.start_deg + 0.9 * move);
    marks[key + '-rise'] = {
      type: 'box', runName: run.name, xMin: run.rise_start_ms + shiftMs, xMax: run.rise_end_ms + shiftMs,
      yMin: Math.min(at10, at90), yMax: Math.max(at10, at90),
      backgroundColor: 'rgba(0,0,0,0)', borderColor: colour, borderWidth: 1, borderDash: [1, 2],
    };
  }
  if (run.has_shape && run.peak_ms >= 0) {
    marks[key + '-peak'] = {
      type: 'point', runName: run.name, xValue: run.peak_ms + shiftMs, yValue: y(run.peak_deg),
      radius: 4, backgroundColor: colour, borderColor: '#fff', borderWidth: 1,
    };
  }
  return marks;
}

// ---- the overlay of the Runs view ----

const overlay = {
  cache: new Map(),     // name -> the run's traces and marks (/api/runs/NAME)
  pinned: null,         // the reference the others are compared with
  normalised: false,
  drawing: 0,           // the latest draw; an older one that finishes late is dropped
};

// A run of the storage folder by its name; a grid's run as "GRID/RUN".
function runPath(key) {
  const slash = key.indexOf('/');
  if (slash < 0) return '/api/runs/' + encodeURIComponent(key);
  return '/api/grids/' + encodeURIComponent(key.slice(0, slash)) + '/runs/' +
    encodeURIComponent(key.slice(slash + 1));
}

async function fetchRun(key) {
  if (overlay.cache.has(key)) return overlay.cache.get(key);
  const answer = await fetch(runPath(key)).catch(() => null);
  if (!answer || !answer.ok) return null;
  const run = await answer.json();
  run.name = key;
  overlay.cache.set(key, run);
  return run;
}

function overlayWindow(runs) {
  let first = 0;
  let last = 0;
  let slowest = -1;
  for (const run of runs) {
    first = Math.min(first, -run.onset_ms);
    last = Math.max(last, (run.measured.length - 1) * run.frame_ms - run.onset_ms);
    if (run.settling_ms >= 0) slowest = Math.max(slowest, run.settling_ms);
  }
  const wide = Math.ceil(Math.max(WINDOW_SETTLING_TIMES * slowest, LEAST_WINDOW_MS) / 10) * 10;
  const to = slowest < 0 ? last : Math.min(last, wide);
  return { min: Math.max(first, -LEAD_MS), max: to, first, last };
}

// The angle as drawn: itself, or its progress from the start to the target.
function angleMap(run) {
  if (!overlay.normalised) return (v) => v;
  const step = run.target_deg - run.start_deg;
  if (Math.abs(step) < 1e-9) return null;  // no step to scale by
  return (v) => (v - run.start_deg) / step;
}

// A run's row of figures: the runs table's, or a heat map cell's.
function summaryOf(key) {
  return page.runs.find((r) => r.name === key) || heat.cells.find((c) => c.run === key) || null;
}

function syncPwmAxis(chart) {
  const pwm = page.charts.overlayPwm;
  pwm.options.scales.x.min = chart.scales.x.min;
  pwm.options.scales.x.max = chart.scales.x.max;
  pwm.update('none');
}

function overlayChart() {
  const legend = {
    labels: { boxWidth: 12, filter: (item, data) => data.datasets[item.datasetIndex].role === 'angle' },
    // One entry a run: it shows or hides the run's every trace and mark.
    onClick: (event, item, legendBox) => {
      const chart = legendBox.chart;
      const name = chart.data.datasets[item.datasetIndex].runName;
      const show = !chart.isDatasetVisible(item.datasetIndex);
      chart.data.datasets.forEach((d, i) => { if (d.runName === name) chart.setDatasetVisibility(i, show); });
      for (const mark of Object.values(chart.options.plugins.annotation.annotations)) {
        if (mark.runName === name) mark.display = show;
      }
      chart.update('none');
    },
  };
  const tooltip = {
    enabled: true,
    callbacks: {
      title: (items) => (items.length ? `t = ${items[0].parsed.x.toFixed(1)} ms` : ''),
      label: (item) => {
        const d = item.dataset;
        const unit = overlay.normalised ? '' : ' °';
        return `${d.runName} ${d.role}: ${item.parsed.y.toFixed(overlay.normalised ? 3 : 2)}${unit}`;
      },
    },
  };
  const zoom = {
    zoom: { drag: { enabled: true }, wheel: { enabled: true, modifierKey: 'ctrl' }, mode: 'x',
            onZoomComplete: ({ chart }) => syncPwmAxis(chart) },
    pan: { enabled: true, modifierKey: 'shift', mode: 'x', onPanComplete: ({ chart }) => syncPwmAxis(chart) },
  };
  // A line at the pointer's time, read out by the tooltip.
  const onHover = (event, elements, chart) => {
    const marks = chart.options.plugins.annotation.annotations;
    const x = chart.scales.x.getValueForPixel(event.x);
    if (event.type === 'mouseout' || x < chart.scales.x.min || x > chart.scales.x.max) {
      if (marks.cursor) { delete marks.cursor; chart.update('none'); }
      return;
    }
    marks.cursor = { type: 'line', xMin: x, xMax: x, borderColor: '#999', borderWidth: 1 };
    chart.update('none');
  };
  const chart = lineChart('overlay-angle', 'angle [°]', 't [ms] from the reference change',
                          { legend, tooltip, zoom, onHover,
                            interaction: { mode: 'eachTrace', intersect: false } });
  chart.canvas.addEventListener('dblclick', () => resetOverlayZoom());
  return chart;
}

function resetOverlayZoom() {
  const chart = page.charts.overlayAngle;
  chart.resetZoom('none');
  const window = chart.$window;
  if (window) {
    chart.options.scales.x.min = window.min;
    chart.options.scales.x.max = window.max;
  }
  chart.update('none');
  syncPwmAxis(chart);
}

// Draws the runs `names` (the pinned run too), newest first in the legend.
async function drawOverlay(names) {
  const drawing = ++overlay.drawing;
  const wanted = [...names];
  if (overlay.pinned && !wanted.includes(overlay.pinned)) wanted.push(overlay.pinned);
  const fetched = await Promise.all(wanted.map(fetchRun));
  if (drawing !== overlay.drawing) return;
  // Newest first, as the table lists them.
  const runs = fetched.filter((run) => run)
    .sort((a, b) => String(b.saved_at || '').localeCompare(String(a.saved_at || '')));
  const withRobot = robotsDiffer(runs);
  const angle = [];
  const pwm = [];
  const marks = {};
  const leftOut = [];
  runs.forEach((run, i) => {
    const colour = COLOURS[i % COLOURS.length];
    const y = angleMap(run);
    if (!y) { leftOut.push(run.name); return; }
    const at = (k) => k * run.frame_ms - run.onset_ms;
    const pinned = run.name === overlay.pinned;
    let label = runLegend(run, summaryOf(run.name));
    if (withRobot) label += ` [${run.robot || 'robot not journalled'}]`;
    if (pinned) label += ' (reference)';
    const common = { runName: run.name, readable: true };
    angle.push(series(label, run.measured.map((v, k) => ({ x: at(k), y: y(v) })), colour, [],
                      { ...common, role: 'angle', borderWidth: pinned ? 2.5 : 1.5 }));
    angle.push(series('', run.reference.map((v, k) => ({ x: at(k), y: y(v) })), colour, [6, 4],
                      { ...common, role: 'reference' }));
    Object.assign(marks, runMarks(run, colour, 'run' + i, 0, y, null, i));
    pwm.push(series(run.name, run.pwm.map((p, k) => ({ x: at(k), y: (100 * p) / PWM_FULL_SCALE })), colour));
  });
  const chart = page.charts.overlayAngle;
  chart.resetZoom('none');
  chart.data.datasets = angle;
  chart.options.plugins.annotation.annotations = marks;
  chart.options.scales.y.title.text = overlay.normalised ? 'progress to the target (0 to 1)' : 'angle [°]';
  chart.$window = overlayWindow(runs);
  chart.options.scales.x.min = chart.$window.min;
  chart.options.scales.x.max = chart.$window.max;
  chart.options.plugins.zoom.limits = { x: { min: chart.$window.first, max: chart.$window.last } };
  chart.update('none');
  const pwmChart = page.charts.overlayPwm;
  pwmChart.data.datasets = pwm;
  syncPwmAxis(chart);
  chart.canvas.dataset.runs = String(angle.length / 2);
  document.getElementById('overlay-empty').hidden = angle.length > 0;
  chart.canvas.dataset.names = runs.map((r) => r.name).join(',');
  document.getElementById('pinned-note').textContent =
    (overlay.pinned ? `reference: ${overlay.pinned}` : '') +
    (leftOut.length ? ` · not normalised (no step): ${leftOut.join(', ')}` : '');
  showDifferences(runs.map((r) => r.name));
}

// Each drawn run's figures less the pinned run's.
const DIFFERENCE_COLUMNS = ['rise_ms', 'overshoot_pct', 'settling_ms', 'sse_deg', 'itae_ms_s'];

function signed(value, digits) {
  if (!isNumber(value)) return '–';
  const text = Number(value).toFixed(digits);
  return Number(text) > 0 ? '+' + text : text;
}

function showDifferences(names) {
  const table = document.getElementById('differences');
  const reference = overlay.pinned && summaryOf(overlay.pinned);
  const others = names.filter((n) => n !== overlay.pinned).map(summaryOf).filter((r) => r);
  table.hidden = !reference || others.length === 0;
  if (table.hidden) return;
  const columns = DIFFERENCE_COLUMNS.map((key) => RUN_COLUMNS.find((c) => c.key === key));
  const head = table.tHead;
  head.innerHTML = '';
  const headRow = head.insertRow();
  for (const text of [`against ${reference.name}`, ...columns.map((c) => 'Δ ' + c.head), 'verdict']) {
    const th = document.createElement('th');
    th.textContent = text;
    headRow.appendChild(th);
  }
  const body = table.tBodies[0];
  body.innerHTML = '';
  for (const run of others) {
    const row = body.insertRow();
    row.dataset.name = run.name;
    row.insertCell().textContent = `${run.name} (${gainsText(run)})`;
    for (const c of columns) {
      const a = columnValue(c, run);
      const b = columnValue(c, reference);
      row.insertCell().textContent = isNumber(a) && isNumber(b) ? signed(Number(a) - Number(b), c.digits) : '–';
    }
    row.insertCell().appendChild(verdictBadge(run));
  }
}

function pinRun(name) {
  overlay.pinned = overlay.pinned === name ? null : name;
  showRuns();
  drawOverlay([...page.selected]);
}
