// The heat map of a grid, a sweep or a search: one figure (the objective or
// any metric column) over two gains, the best cell marked; a click on a cell
// overlays its run. Its cells come from a grid kineta ran for the page
// (/api/grids) or from the runs of the storage folder itself, which is what a
// sweep's or a search's `--keep DIR` is. Drawn by Chart.js's matrix chart.
'use strict';

const GAIN_AXES = ['p', 'i', 'd'];
const UNRANKED_COLOUR = '#d9d9d9';
const FEWEST_FOLDER_CELLS = 4;

const heat = {
  grids: [],        // [{name, joint, ...}] from /api/grids
  source: '',       // 'grid:NAME' or 'runs:JOINT'
  cells: [],        // [{p, i, d, run, verdict, flags, <figures>}]
  objective: '',    // what the grid's objective is
  best: null,       // the cell the grid names best by its objective (a search's choice)
};

// The figure a column gives a cell; the objective is only a settled run's.
function cellFigure(cell, key) {
  if (key === 'objective') {
    const objective = cell.objective;
    const value = objective && typeof objective === 'object' ? objective.value : objective;
    return isNumber(value) ? Number(value) : null;
  }
  const column = RUN_COLUMNS.find((c) => c.key === key);
  const value = column ? columnValue(column, cell) : cell[key];
  if (!isNumber(value)) return null;
  return column && column.magnitude ? Math.abs(Number(value)) : Number(value);
}

// From a folder's runs of one joint stepped to one target (a heat map of
// steps of different size would compare what is not alike): the objective
// as `kineta sweep` ranks by default, ITAE of the settled runs.
function folderGroup(run) {
  return `${run.joint}@${formatFigure(run.target_deg, 2)}`;
}

function cellsFromRuns(group) {
  const cells = new Map();
  for (const run of newestFirst(page.runs)) {
    if (folderGroup(run) !== group || !isNumber(run.p)) continue;
    const key = `${run.p}/${run.i}/${run.d}`;
    if (cells.has(key)) continue;  // the newest run of the same gains
    cells.set(key, { ...run, run: run.name,
                     objective: run.verdict === 'settled' ? run.itae_ms_s : null });
  }
  return [...cells.values()];
}

// A grid's cell is a run's row with its objective; its run is "GRID/RUN".
function cellsFromGrid(grid) {
  return (grid.cells || []).map((cell) => ({ ...cell, run: `${grid.name}/${cell.name}` }));
}

function varying(cells, axis) {
  return new Set(cells.map((c) => String(c[axis]))).size;
}

function gainLabels(cells, axis) {
  return [...new Set(cells.map((c) => Number(c[axis])))].sort((a, b) => a - b).map(String);
}

function heatSources() {
  const sources = heat.grids.map((g) => ({ value: 'grid:' + g.name,
                                           text: `grid ${g.name} (${g.cells} ${g.search ? 'gain sets' : 'runs'})` }));
  const groups = [...new Set(page.runs.filter((r) => isNumber(r.p)).map(folderGroup))].sort();
  for (const group of groups) {
    const [joint, target] = group.split('@');
    // A handful of runs is no grid: a heat map needs a few cells to say anything.
    if (cellsFromRuns(group).length >= FEWEST_FOLDER_CELLS) {
      sources.push({ value: 'runs:' + group, text: `this folder's runs of ${joint} to ${target}°` });
    }
  }
  return sources;
}

function fillSelect(select, options, chosen) {
  select.innerHTML = '';
  for (const o of options) select.add(new Option(o.text, o.value));
  if (options.some((o) => o.value === chosen)) select.value = chosen;
  return select.value;
}

async function loadGrids(chosen) {
  const answer = await fetch('/api/grids').catch(() => null);
  if (answer && answer.ok) heat.grids = await answer.json();
  if (chosen) heat.source = 'grid:' + chosen;
  showHeatSources();
}

function showHeatSources() {
  const sources = heatSources();
  const select = document.getElementById('heat-source');
  const wanted = heat.source || (sources[0] && sources[0].value) || '';
  heat.source = fillSelect(select, sources, wanted);
  document.getElementById('heat').hidden = sources.length === 0;
  loadHeatCells();
}

async function loadHeatCells() {
  const source = heat.source;
  if (source.startsWith('grid:')) {
    const answer = await fetch('/api/grids/' + encodeURIComponent(source.slice(5))).catch(() => null);
    const grid = answer && answer.ok ? await answer.json() : null;
    heat.cells = grid ? cellsFromGrid(grid) : [];
    heat.best = grid ? grid.best : null;
    heat.objective = grid ? `objective (${grid.objective} ${grid.objective_unit || ''} of settled runs)` : '';
  } else if (source.startsWith('runs:')) {
    heat.cells = cellsFromRuns(source.slice(5));
    heat.best = null;
  } else {
    heat.cells = [];
  }
  showHeatChoices();
  drawHeatMap();
}

function showHeatChoices() {
  const cells = heat.cells;
  const columns = [{ value: 'objective', text: source2objective() }];
  for (const c of RUN_COLUMNS) {
    if (c.lowerIsBetter && cells.some((cell) => cellFigure(cell, c.key) !== null)) columns.push({ value: c.key, text: c.head });
  }
  const columnSelect = document.getElementById('heat-column');
  fillSelect(columnSelect, columns, columnSelect.value || 'objective');
  // The two gains that vary most, P across and D up where both do.
  const axes = GAIN_AXES.map((a) => ({ value: a, text: a.toUpperCase() }));
  const byVariety = [...GAIN_AXES].sort((a, b) => varying(cells, b) - varying(cells, a));
  const x = document.getElementById('heat-x');
  const y = document.getElementById('heat-y');
  const pick = (current, preferred, other) => {
    if (current && varying(cells, current) > 1 && current !== other) return current;
    return varying(cells, preferred) > 1 && preferred !== other ? preferred : byVariety.find((a) => a !== other);
  };
  const xAxis = pick(x.value, 'p', null);
  x.dataset.was = fillSelect(x, axes, xAxis);
  y.dataset.was = fillSelect(y, axes, pick(y.value, 'd', xAxis));
}

function source2objective() {
  return heat.source.startsWith('grid:') && heat.objective ? heat.objective : 'objective (ITAE ms·s of settled runs)';
}

// Cells that differ only in the gain not shown share a place: the one with the
// best figure stands for them, and the grid's own best always stands in its.
function onePerPlace(cells, key, xAxis, yAxis) {
  const places = new Map();
  for (const cell of cells) {
    const place = `${Number(cell[xAxis])}/${Number(cell[yAxis])}`;
    const held = places.get(place);
    const v = cellFigure(cell, key);
    const better = held && v !== null && (cellFigure(held, key) === null || v < cellFigure(held, key));
    if (!held || cell.name === heat.best || (held.name !== heat.best && better)) places.set(place, cell);
  }
  return [...places.values()];
}

// Green for the best, through yellow, to red for the worst; grey: no figure.
// On a log scale where every figure is positive: a search's figures span
// decades, and a linear scale would paint all but the worst alike.
function heatShare(value, low, high) {
  if (!(high > low)) return 0;
  if (low > 0) return Math.log(value / low) / Math.log(high / low);
  return (value - low) / (high - low);
}

function heatColour(value, low, high) {
  if (value === null) return UNRANKED_COLOUR;
  const share = heatShare(value, low, high);
  const hue = 120 * (1 - share);
  return `hsl(${hue.toFixed(0)}, 70%, 55%)`;
}

function drawHeatMap() {
  const key = document.getElementById('heat-column').value || 'objective';
  const xAxis = document.getElementById('heat-x').value || 'p';
  const yAxis = document.getElementById('heat-y').value || 'd';
  const cells = onePerPlace(heat.cells, key, xAxis, yAxis);
  const figures = cells.map((c) => cellFigure(c, key)).filter((v) => v !== null);
  const low = Math.min(...figures);
  const high = Math.max(...figures);
  let best = null;
  for (const cell of cells) {
    const v = cellFigure(cell, key);
    if (v !== null && (best === null || v < cellFigure(best, key))) best = cell;
  }
  // A search's best set is the one that met its limits, not the smallest figure.
  if (key === 'objective' && heat.best) best = cells.find((c) => c.name === heat.best) || best;
  const xLabels = gainLabels(cells, xAxis);
  const yLabels = gainLabels(cells, yAxis);
  const data = cells.map((cell) => ({ x: String(Number(cell[xAxis])), y: String(Number(cell[yAxis])),
                                      v: cellFigure(cell, key), cell }));
  const chart = page.charts.heatMap;
  const column = RUN_COLUMNS.find((c) => c.key === key);
  const digits = column ? column.digits : 2;
  chart.data.datasets = [{
    label: key,
    data,
    backgroundColor: (context) => {
      const point = context.dataset.data[context.dataIndex];
      return point ? heatColour(point.v, low, high) : UNRANKED_COLOUR;
    },
    borderColor: (context) => {
      const point = context.dataset.data[context.dataIndex];
      return point && point.cell === best ? '#000' : 'rgba(255,255,255,0.9)';
    },
    borderWidth: (context) => {
      const point = context.dataset.data[context.dataIndex];
      return point && point.cell === best ? 4 : 1;
    },
    width: ({ chart: c }) => (c.chartArea ? c.chartArea.width / xLabels.length - 2 : 10),
    height: ({ chart: c }) => (c.chartArea ? c.chartArea.height / yLabels.length - 2 : 10),
  }];
  chart.options.scales.x.labels = xLabels;
  chart.options.scales.y.labels = yLabels;
  chart.options.scales.x.title.text = xAxis.toUpperCase();
  chart.options.scales.y.title.text = yAxis.toUpperCase();
  chart.$digits = digits;
  chart.update('none');
  chart.canvas.dataset.cells = String(cells.length);
  chart.canvas.dataset.best = best ? best.run : '';
  const note = document.getElementById('heat-note');
  note.textContent = best
    ? `best (black border): ${best.run}, ${xAxis.toUpperCase()} ${best[xAxis]} ${yAxis.toUpperCase()} ${best[yAxis]}, ` +
      `${formatFigure(cellFigure(best, key), digits)}; green ${formatFigure(low, digits)} to red ` +
      `${formatFigure(high, digits)}${low > 0 ? ' (log scale)' : ''}; grey: no figure; click a cell to overlay its run`
    : 'no cell has this figure';
}

function heatMapChart() {
  return new Chart(document.getElementById('heat-map'), {
    type: 'matrix',
    plugins: [ChartDataLabels],  // this chart's alone: the others carry no labels
    data: { datasets: [] },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false,
      layout: { padding: { right: 6, top: 4 } },
      scales: {
        x: { type: 'category', labels: [], offset: true, grid: { display: false }, title: { display: true, text: 'P' } },
        y: { type: 'category', labels: [], offset: true, reverse: true, grid: { display: false },
             title: { display: true, text: 'D' } },
      },
      plugins: {
        legend: { display: false },
        // Each cell's figure, and "–" where it has none.
        datalabels: {
          formatter: (point, context) => (point.v === null ? '–' : formatFigure(point.v, context.chart.$digits)),
          color: '#111', font: { size: 12 },
        },
        tooltip: {
          callbacks: {
            title: (items) => (items.length ? items[0].raw.cell.run : ''),
            label: (item) => {
              const { cell, v } = item.raw;
              const figure = v === null ? 'no figure' : formatFigure(v, item.chart.$digits);
              return [`P ${cell.p} I ${cell.i} D ${cell.d}`, `${item.dataset.label}: ${figure}`,
                      `verdict: ${cell.verdict || '–'}`];
            },
          },
        },
      },
      onClick: (event, elements, chart) => {
        if (!elements.length) return;
        const point = chart.data.datasets[elements[0].datasetIndex].data[elements[0].index];
        if (!point || !point.cell.run) return;
        page.selected.add(point.cell.run);
        showRuns();
        drawOverlay([...page.selected]);
      },
    },
  });
}

function setUpHeatMap() {
  page.charts.heatMap = heatMapChart();
  document.getElementById('heat-source').addEventListener('change', (e) => { heat.source = e.target.value; loadHeatCells(); });
  document.getElementById('heat-column').addEventListener('change', () => drawHeatMap());
  // The two axes are two gains: choosing one's gain for the other swaps them.
  for (const [id, otherId] of [['heat-x', 'heat-y'], ['heat-y', 'heat-x']]) {
    const select = document.getElementById(id);
    select.addEventListener('change', () => {
      const other = document.getElementById(otherId);
      if (other.value === select.value) {
        other.value = select.dataset.was && select.dataset.was !== select.value
          ? select.dataset.was : GAIN_AXES.find((a) => a !== select.value);
        other.dataset.was = other.value;
      }
      select.dataset.was = select.value;
      drawHeatMap();
    });
  }
}
