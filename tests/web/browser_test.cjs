// The web page in a real browser (headless Chromium driven by playwright-core):
// the Runs view of a storage folder (the table, the overlay and its tools), the
// heat map of a kept sweep, the cockpit's loop (a step test and a grid started
// from the page, the refusals of requests without the page's token or from
// another site), and the Live view of a real-time session (traces that
// advance, a scope of several joints, a test's trace as it records and its
// marks once saved). All under the page's Content-Security-Policy, which must
// block nothing the page needs, and without a 404 on the operator's terminal.
//
// Usage: node browser_test.cjs KINETA NODE_MODULES_DIR SCREENSHOT_DIR
'use strict';

const { spawn, spawnSync } = require('child_process');
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [kineta, modulesDir, shotDir] = process.argv.slice(2);
let chromium;
try {
  ({ chromium } = require(path.join(modulesDir, 'playwright-core')));
} catch (error) {
  console.error(`browser test: playwright-core is missing in ${modulesDir}; run scripts/setup-deps.sh test`);
  process.exit(1);
}

// Debian's Chromium: KINETA_CHROMIUM if set, else the first chromium on PATH.
function chromiumPath() {
  if (process.env.KINETA_CHROMIUM) return process.env.KINETA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (dir && fs.existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

const PAGE_TIMEOUT_MS = 60000;
const children = [];

function fail(message) {
  console.error('browser test: FAILED: ' + message);
  for (const child of children) child.kill('SIGKILL');
  process.exit(1);
}

function check(condition, message) {
  if (!condition) fail(message);
  console.log('ok: ' + message);
}

function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kineta-browser-${name}-`));
}

// Starts kineta; resolves with the page's URL once it says where it is.
function startKineta(args, cwd) {
  const child = spawn(kineta, args, { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  children.push(child);
  child.out = '';
  child.err = '';
  child.stdout.on('data', (d) => { child.out += d; });
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      child.err += d;
      const found = /web page at (http:\/\/127\.0\.0\.1:\d+\/)(\?token=([0-9a-f]+))?\n/.exec(child.err);
      if (found && !child.url) {
        child.url = found[1];
        child.token = found[3] || '';
        resolve(child);
      }
    });
    child.on('exit', (code) => reject(new Error(`kineta ended (${code}): ${child.err}`)));
  });
}

async function waitFor(predicate, what, ms = PAGE_TIMEOUT_MS) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (await predicate()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  fail('timed out waiting for ' + what);
}

async function openBrowser() {
  const profile = scratch('profile');
  return chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid() !== 0,  // the sandbox cannot run as root
    viewport: { width: 1200, height: 1500 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// Opens a tab that records what the page's policy blocks.
async function policedPage(browser) {
  const page = await browser.newPage();
  page.blocked = [];
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) page.blocked.push(message.text());
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`Content Security Policy blocked ${event.blockedURI} (${event.violatedDirective})`);
    });
  });
  return page;
}

function checkPolicy(page, answer, server, view) {
  const policy = answer.headers()['content-security-policy'] || '';
  check(policy.includes("default-src 'none'") && policy.includes("script-src 'self'"),
        `the ${view} view is served under its policy`);
  check(answer.headers()['x-content-type-options'] === 'nosniff', `the ${view} view says nosniff`);
  check(page.blocked.length === 0,
        `the policy blocks nothing the ${view} view needs: ${JSON.stringify(page.blocked)}`);
  check(!/ 404 /.test(server.err), `no 404 line on the terminal for the ${view} view: ${server.err}`);
}

// The runs table's rows, top to bottom, as the page shows them.
async function tableRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#runs-table tbody tr')].map((row) => {
    const cells = {};
    for (const cell of row.querySelectorAll('td[data-key]')) cells[cell.dataset.key] = cell.textContent;
    const badge = row.querySelector('td[data-key="verdict"] .badge');
    return { name: row.dataset.name, cells, badgeClass: badge ? badge.className : '',
             badgeTitle: badge ? badge.title : '' };
  }));
}

async function tableHeads(page) {
  return page.evaluate(() => [...document.querySelectorAll('#runs-table thead th')]
    .map((cell) => cell.textContent.replace(/ [▲▼]$/, '')));
}

// What the overlay chart holds: its traces, legend, marks and time axis.
async function overlayDrawn(page) {
  return page.evaluate(() => {
    const chart = Chart.getChart(document.getElementById('overlay-angle'));
    const pwm = Chart.getChart(document.getElementById('overlay-pwm'));
    const marks = chart.options.plugins.annotation.annotations;
    return {
      traces: chart.data.datasets.map((d) => ({ run: d.runName, role: d.role, points: d.data.length,
                                                first: d.data[0] && d.data[0].y,
                                                last: d.data[d.data.length - 1].y })),
      legend: chart.legend.legendItems.map((item) => item.text),
      marks: Object.entries(marks).filter(([key]) => key !== 'cursor')
        .map(([key, m]) => ({ key, run: m.runName, type: m.type, x: m.xMin ?? m.xValue, y: m.yValue })),
      x: { min: chart.scales.x.min, max: chart.scales.x.max },
      pwmX: { min: pwm.scales.x.min, max: pwm.scales.x.max },
      pwm: pwm.data.datasets.map((d) => d.data.length),
    };
  });
}

async function fetchJson(page, url) {
  return page.evaluate(async (u) => (await fetch(u)).json(), url);
}

// A storage folder of recorded runs, served without a robot: the table a
// tuner reads, the overlay with its marks, zoom, cursor, normalised view and
// a pinned reference.
async function runsView(browser) {
  const folder = scratch('runs');
  // P 64 D 4 chatters with the smallest ITAE of them, P 16 and P 64 D 1
  // settle, P 64 D 0 hunts (no settling time), and one run of another joint.
  const answers = 'y\n0\n64\n4\n4\n30\np64d4\ny\n0\n16\n4\n1\n-30\np16\n' +
                  'y\n0\n64\n4\n1\n30\np64\ny\n0\n64\n4\n0\n-30\np64d0\n' +
                  'y\n1\n16\n4\n1\n-20\nj2\nn\n';
  const session = spawnSync(kineta, ['run', '--fast'], { cwd: folder, input: answers });
  check(session.status === 0, 'a fast session saved five runs');
  const server = await startKineta(['serve', '--storage', 'storage', '--web', '127.0.0.1:0'], folder);
  const page = await policedPage(browser);

  // Opened without a choice, the page overlays the last two runs.
  const answer = await page.goto(server.url);
  await waitFor(async () => (await page.getAttribute('#overlay-angle', 'data-runs')) === '2',
                'the overlay of the last two runs when the page opens');
  check((await page.getAttribute('#overlay-angle', 'data-names')) === 'j2,p64d0',
        'the page opens with the last two runs overlaid, newest first');
  checkPolicy(page, answer, server, 'Runs');
  const icon = await page.evaluate(async () => (await fetch('/favicon.ico')).status);
  check(icon === 200, 'the page has its icon');

  // The table: a tuner's columns with units, newest first, fixed decimals.
  check(JSON.stringify(await tableHeads(page)) === JSON.stringify(
    ['overlay', 'pin', 'run', 'joint', 'P/I/D', 'target °', 'step °', 'rise ms', 'overshoot %',
     'settling ms', 'steady-state error °', 'verdict', 'file']),
        'the table shows the tuner\'s columns with their units: ' + JSON.stringify(await tableHeads(page)));
  let rows = await tableRows(page);
  check(JSON.stringify(rows.map((r) => r.name)) === JSON.stringify(['j2', 'p64d0', 'p64', 'p16', 'p64d4']),
        'newest run first: ' + JSON.stringify(rows.map((r) => r.name)));
  const byName = Object.fromEntries(rows.map((r) => [r.name, r]));
  check(byName.p16.cells.gains === '16/4/1' && byName.p16.cells.joint === 'RFLEG_J1',
        'a row names its joint and gains');
  check(byName.p16.cells.target_deg === '-30.00' && /^-?\d+\.\d\d$/.test(byName.p64.cells.step_deg) &&
        /^\d+\.\d$/.test(byName.p64.cells.rise_ms) && /^-?\d+\.\d\d\d$/.test(byName.p64.cells.sse_deg),
        'figures keep their decimals (30.00, not 30): ' + JSON.stringify(byName.p16.cells));
  const table = await fetchJson(page, '/api/runs');
  for (const run of table.filter((r) => r.settling_ms === null)) {
    check(byName[run.name].cells.settling_ms === '–', `${run.name}, without a settling time, shows a dash`);
  }
  for (const run of table) {
    const shown = byName[run.name];
    check(shown.badgeClass.includes('verdict-' + run.verdict.replace(/ /g, '-')),
          `${run.name}'s verdict is a badge of its own colour (${run.verdict})`);
    for (const flag of run.flags) {
      check(shown.badgeTitle.includes(flag), `${run.name}'s badge names its flag ${flag} in its tooltip`);
    }
  }
  const wide = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
  check(wide, 'the table fits the window');

  // Sorting: runs without the figure last whichever way up; ranked columns
  // put the unsettled after every settled run.
  const order = async () => (await tableRows(page)).map((r) => r.name);
  const settlingOf = Object.fromEntries(table.map((r) => [r.name, r.settling_ms]));
  const verdictOf = Object.fromEntries(table.map((r) => [r.name, r.verdict]));
  // Settled runs by their figure, then the unsettled with one, then those without.
  const ranked = (names, sign) => {
    const group = (n) => (settlingOf[n] === null ? 2 : verdictOf[n] === 'settled' ? 0 : 1);
    return [...names].sort((a, b) => group(a) - group(b) ||
      (group(a) < 2 ? sign * (settlingOf[a] - settlingOf[b]) : 0));
  };
  check(table.some((r) => r.settling_ms === null) && table.some((r) => r.verdict === 'chattering'),
        'the runs include one without a settling time and a chattering one');
  await page.click('#runs-table th[data-key="settling_ms"]');
  const settlingUp = await order();
  check(JSON.stringify(settlingUp) === JSON.stringify(ranked(settlingUp, 1)),
        'by settling time, smallest first: the unsettled after the settled, the run without one last: ' +
        JSON.stringify(settlingUp));
  await page.click('#runs-table th[data-key="settling_ms"]');
  const settlingDown = await order();
  check(JSON.stringify(settlingDown) === JSON.stringify(ranked(settlingDown, -1)),
        'by settling time, largest first: still the unsettled after, the run without one last: ' +
        JSON.stringify(settlingDown));
  await page.check('#more-columns');
  check((await tableHeads(page)).includes('ITAE ms·s') && (await tableHeads(page)).includes('peak PWM %'),
        '"more columns" shows the rest, PWM in %');
  const peak = (await tableRows(page)).find((r) => r.name === 'p16').cells.peak_pwm_pct;
  check(/^\d+\.\d$/.test(peak) && Number(peak) <= 100, 'the peak PWM is a share of full scale: ' + peak);
  const itae = '#runs-table th[data-key="itae_ms_s"]';
  // From the keyboard: Enter on a focused heading sorts by it.
  await page.focus(itae);
  await page.keyboard.press('Enter');
  check((await page.getAttribute(itae, 'aria-sort')) === 'ascending', 'a heading sorts from the keyboard and says so');
  const up = (await order()).filter((n) => n !== 'p64d0' && n !== 'j2');
  check(JSON.stringify(up) === JSON.stringify(['p16', 'p64', 'p64d4']),
        'by ITAE, smallest first, the chattering run last: ' + JSON.stringify(up));
  await page.click(itae);
  const down = (await order()).filter((n) => n !== 'p64d0' && n !== 'j2');
  check(JSON.stringify(down) === JSON.stringify(['p64', 'p16', 'p64d4']),
        'by ITAE, largest first, the chattering run still last: ' + JSON.stringify(down));
  await page.uncheck('#more-columns');
  await page.selectOption('#joint-filter', 'RFLEG_J2');
  check(JSON.stringify(await order()) === '["j2"]', 'the filter shows one joint\'s runs');
  await page.selectOption('#joint-filter', '');

  // The overlay of p16 and p64: one legend entry a run naming its gains and
  // figures, each run's metrics marked, the time axis at three settling times.
  await page.goto(server.url + '#runs=p16,p64');
  await page.reload();
  await waitFor(async () => (await page.getAttribute('#overlay-angle', 'data-names')) === 'p64,p16',
                'the overlay of p16 and p64');
  let drawn = await overlayDrawn(page);
  check(JSON.stringify(drawn.traces.map((t) => t.points)) === '[256,256,256,256]' &&
        JSON.stringify(drawn.pwm) === '[256,256]',
        'both runs are drawn with their reference above and PWM below');
  check(drawn.legend.length === 2 && drawn.legend[0].startsWith('p64: P64 I4 D1 · rise ') &&
        drawn.legend[1].includes('P16 I4 D1') && drawn.legend[1].includes('settled'),
        'one legend entry a run, naming its gains and figures: ' + JSON.stringify(drawn.legend));
  const runs = { p16: await fetchJson(page, '/api/runs/p16'), p64: await fetchJson(page, '/api/runs/p64') };
  for (const name of ['p16', 'p64']) {
    const kinds = drawn.marks.filter((m) => m.run === name).map((m) => m.key.replace(/^run\d+-/, '')).sort();
    check(JSON.stringify(kinds) === '["band","peak","rise","settling"]',
          `${name}: band, rise, peak and settling time marked: ${JSON.stringify(kinds)}`);
    const peakMark = drawn.marks.find((m) => m.run === name && m.key.endsWith('-peak'));
    check(Math.abs(peakMark.y - runs[name].peak_deg) < 1e-9 && Math.abs(peakMark.x - runs[name].peak_ms) < 1e-9,
          `${name}'s peak is marked where the analysis found it`);
  }
  const slowest = Math.max(runs.p16.settling_ms, runs.p64.settling_ms);
  check(drawn.x.min === -32 && drawn.x.max >= 3 * slowest && drawn.x.max <= 3 * slowest + 10,
        `the time axis opens at three settling times (${drawn.x.min} to ${drawn.x.max} ms, slowest ${slowest})`);
  check(drawn.pwmX.min === drawn.x.min && drawn.pwmX.max === drawn.x.max, 'the PWM chart shares the time axis');
  await page.screenshot({ path: path.join(shotDir, 'web-runs.png'), fullPage: true });

  // The cursor reads every trace at the pointer's time.
  const box = await page.locator('#overlay-angle').boundingBox();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.5);
  const read = await page.evaluate(() => {
    const chart = Chart.getChart(document.getElementById('overlay-angle'));
    return { items: chart.tooltip.dataPoints ? chart.tooltip.dataPoints.length : 0,
             cursor: !!chart.options.plugins.annotation.annotations.cursor,
             title: chart.tooltip.title };
  });
  check(read.items === 4 && read.cursor && /^t = -?\d+\.\d ms$/.test(read.title[0]),
        'the cursor reads both runs\' angle and reference at its time: ' + JSON.stringify(read));
  // Zoom: a drag narrows the time axis (the PWM chart follows), a double-click reopens it.
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 5 });
  await page.mouse.up();
  const zoomed = await overlayDrawn(page);
  check(zoomed.x.max - zoomed.x.min < 0.5 * (drawn.x.max - drawn.x.min) && zoomed.pwmX.max === zoomed.x.max,
        `a drag zooms both charts in (${zoomed.x.min.toFixed(1)} to ${zoomed.x.max.toFixed(1)} ms)`);
  await page.dblclick('#overlay-angle');
  const reset = await overlayDrawn(page);
  check(reset.x.min === drawn.x.min && reset.x.max === drawn.x.max, 'a double-click reopens the window');

  // Normalised: the steps, one down and one up, both go from 0 to 1.
  await page.check('#normalised');
  await waitFor(async () => (await overlayDrawn(page)).traces.every((t) => t.role !== 'angle' || Math.abs(t.first) < 0.05),
                'the normalised overlay');
  drawn = await overlayDrawn(page);
  for (const trace of drawn.traces.filter((t) => t.role === 'angle')) {
    check(Math.abs(trace.first) < 0.05 && Math.abs(trace.last - 1) < 0.05,
          `normalised, ${trace.run} goes from 0 to 1 (${trace.first.toFixed(3)} to ${trace.last.toFixed(3)})`);
  }
  await page.uncheck('#normalised');

  // Pinned as the reference, p16's figures are what p64's are compared with.
  await page.click('button[aria-label="pin p16"]');
  await waitFor(async () => page.isVisible('#differences'), 'the differences to the pinned run');
  const difference = await page.evaluate(() => {
    const row = document.querySelector('#differences tbody tr');
    return { name: row.dataset.name, cells: [...row.cells].map((c) => c.textContent) };
  });
  const p16Row = table.find((r) => r.name === 'p16');
  const p64Row = table.find((r) => r.name === 'p64');
  const expected = (p64Row.settling_ms - p16Row.settling_ms).toFixed(1);
  check(difference.name === 'p64' && difference.cells[3] === (Number(expected) > 0 ? '+' : '') + expected,
        `the pinned run's differences: Δ settling ${difference.cells[3]}, ${expected} by the table`);
  check((await overlayDrawn(page)).legend.some((l) => l.startsWith('p16') && l.endsWith('(reference)')),
        'the legend names the reference');
  await page.click('button[aria-label="pin p16"]');

  // A run of another seed: now the table and the legends say which run is which.
  check(!(await tableHeads(page)).includes('robot'), 'runs of one robot show no robot column');
  const rowsBefore = (await tableRows(page)).length;
  const other = spawnSync(kineta, ['run', '--fast', '--seed', '2'],
                          { cwd: folder, input: 'y\n0\n16\n4\n1\n30\nseed2\nn\n' });
  check(other.status === 0, 'a session of another seed saved a run');
  await page.goto(server.url + '#runs=p16,seed2');
  await page.reload();
  await waitFor(async () => (await tableRows(page)).length === rowsBefore + 1, 'the run of the other seed listed');
  check((await tableHeads(page)).includes('robot'), 'runs of two seeds show the robot column');
  await waitFor(async () => {
    const labels = (await overlayDrawn(page)).legend;
    return labels.some((l) => l.includes('[built-in robot, seed 2]')) &&
      labels.some((l) => l.includes('[built-in robot, seed 1]'));
  }, 'the overlay legends name each run\'s seed');
  await page.close();
  server.kill('SIGTERM');
}

// A sweep kept with --keep is a storage folder: its heat map of the
// objective over P and D marks the best cell, and a click overlays a cell's run.
async function heatMapView(browser) {
  const folder = scratch('grid');
  const sweep = spawnSync(kineta, ['sweep', '--joint', 'RFLEG_J1', '--p', '16,64', '--d', '0,1,4',
                                   '--target', '30', '--keep', 'grid', '--jobs', '2'], { cwd: folder });
  check(sweep.status === 0, 'a sweep of six cells kept its runs');
  const server = await startKineta(['serve', '--storage', 'grid', '--web', '127.0.0.1:0'], folder);
  const page = await policedPage(browser);
  await page.goto(server.url);
  await waitFor(async () => (await page.getAttribute('#heat-map', 'data-cells')) === '6', 'the heat map of six cells');
  const runs = await fetchJson(page, '/api/runs');
  const settled = runs.filter((r) => r.verdict === 'settled').sort((a, b) => a.itae_ms_s - b.itae_ms_s);
  const best = await page.getAttribute('#heat-map', 'data-best');
  check(settled.length > 0 && best === settled[0].name,
        `the best cell is the settled run of least ITAE (${best}, ${settled[0] && settled[0].name})`);
  const cells = await page.evaluate(() => {
    const chart = Chart.getChart(document.getElementById('heat-map'));
    return chart.data.datasets[0].data.map((d) => ({ x: d.x, y: d.y, v: d.v, run: d.cell.run }));
  });
  check(JSON.stringify([...new Set(cells.map((c) => c.x))].sort()) === '["16","64"]' &&
        JSON.stringify([...new Set(cells.map((c) => c.y))].sort()) === '["0","1","4"]',
        'P across, D up');
  const unsettled = runs.filter((r) => r.verdict !== 'settled').map((r) => r.name);
  check(cells.filter((c) => c.v === null).map((c) => c.run).sort().join() === unsettled.sort().join(),
        'only the settled cells have an objective');
  // Choosing D across swaps the axes rather than charting D against D.
  await page.selectOption('#heat-x', 'd');
  check((await page.inputValue('#heat-y')) === 'p' &&
        (await page.evaluate(() => Chart.getChart(document.getElementById('heat-map')).options.scales.x.labels.join())) === '0,1,4',
        'D across puts P up');
  await page.selectOption('#heat-x', 'p');
  check((await page.inputValue('#heat-y')) === 'd', 'and back');
  // A click on the best cell overlays its run.
  const centre = await page.evaluate((name) => {
    const chart = Chart.getChart(document.getElementById('heat-map'));
    const index = chart.data.datasets[0].data.findIndex((d) => d.cell.run === name);
    const element = chart.getDatasetMeta(0).data[index];
    const rect = chart.canvas.getBoundingClientRect();
    const middle = element.getCenterPoint();
    return { x: rect.left + middle.x, y: rect.top + middle.y };
  }, best);
  await page.mouse.click(centre.x, centre.y);
  await waitFor(async () => ((await page.getAttribute('#overlay-angle', 'data-names')) || '').split(',').includes(best),
                'the best cell\'s run overlaid');
  check(true, 'a click on a cell overlays its run');
  await page.locator('#heat').screenshot({ path: path.join(shotDir, 'web-heat-map.png') });
  await page.close();
  server.kill('SIGTERM');
}

// A request of node's own, outside the browser: no cookie, headers as given.
function post(url, body, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers } },
      (answer) => {
        let text = '';
        answer.on('data', (d) => { text += d; });
        answer.on('end', () => resolve({ status: answer.statusCode, text }));
      });
    request.on('error', reject);
    request.end(JSON.stringify(body));
  });
}

// The cockpit's loop on kineta itself: the page opened with its token, the
// step form filled and Run step test clicked, the new run in the table with
// its gains and verdict and on the chart over the run before it; a bad field
// refused beside it with nothing run; requests without the token, with a
// wrong one or from another site's page refused.
async function cockpitLoop(browser) {
  const folder = scratch('cockpit');
  const session = spawnSync(kineta, ['run', '--fast'], { cwd: folder, input: 'y\n0\n16\n4\n1\n30\np16\nn\n' });
  check(session.status === 0, 'a fast session saved the run before');
  const server = await startKineta(['serve', '--storage', 'storage', '--web', '127.0.0.1:0'], folder);
  check(/^[0-9a-f]{32}$/.test(server.token), 'kineta printed the page\'s address with its token');
  const page = await policedPage(browser);
  const answer = await page.goto(server.url + '?token=' + server.token);
  await waitFor(async () => page.isVisible('#step-form'), 'the step form');
  check(!(await page.evaluate(() => location.search.includes('token'))), 'the token leaves the address bar');
  await page.getByLabel('joint', { exact: true }).selectOption('RFLEG_J1');
  await page.getByLabel('P', { exact: true }).fill('32');
  await page.getByLabel('I', { exact: true }).fill('4');
  await page.getByLabel('D', { exact: true }).fill('2');
  await page.getByLabel('target', { exact: true }).fill('20');
  await page.getByRole('button', { name: 'Run step test' }).click();
  await waitFor(async () => (await tableRows(page)).length === 2, 'the new run in the table');
  const rows = await tableRows(page);
  const added = rows[0];
  check(added.name !== 'p16' && added.cells.gains === '32/4/2' && added.cells.target_deg === '20.00' &&
        added.cells.joint === 'RFLEG_J1', 'the new run comes first, with its joint, gains and target: ' +
        JSON.stringify(added.cells));
  const listed = (await fetchJson(page, '/api/runs')).find((r) => r.name === added.name);
  check(added.badgeClass.includes('verdict-' + listed.verdict.replace(/ /g, '-')),
        `its verdict is shown as a badge (${listed.verdict})`);
  await waitFor(async () => (await page.getAttribute('#overlay-angle', 'data-names')) === `${added.name},p16`,
                'the new run overlaid on the run before it');
  check((await page.getAttribute('#overlay-angle', 'data-runs')) === '2', 'the overlay has two runs');
  checkPolicy(page, answer, server, 'cockpit');
  await page.screenshot({ path: path.join(shotDir, 'web-cockpit.png'), fullPage: true });

  // A gain out of range: its reason beside the field, nothing run.
  await page.getByLabel('P', { exact: true }).fill('70000');
  await page.getByRole('button', { name: 'Run step test' }).click();
  await waitFor(async () => ((await page.textContent('#step-form .error[data-for="p"]')) || '') !== '',
                'the refusal beside P');
  check((await page.getAttribute('#step-p', 'aria-invalid')) === 'true', 'the refused field is marked');
  await new Promise((r) => setTimeout(r, 500));
  check((await fetchJson(page, '/api/runs')).length === 2, 'a refused test runs nothing');


  // A P x D grid from its form: its heat map, the best cell marked, a click
  // on a cell overlays that grid's run.
  await page.getByLabel('grid P values').fill('16, 64');
  await page.getByLabel('grid D values').fill('0, 1');
  await page.getByRole('button', { name: 'Run grid' }).click();
  await waitFor(async () => (await page.inputValue('#heat-source')).startsWith('grid:') &&
                (await page.getAttribute('#heat-map', 'data-cells')) === '4', 'the grid\'s heat map of four cells');
  const gridName = (await page.inputValue('#heat-source')).slice('grid:'.length);
  const grid = await fetchJson(page, '/api/grids/' + gridName);
  const gridBest = await page.getAttribute('#heat-map', 'data-best');
  check(grid.cells.length === 4 && gridBest === `${gridName}/${grid.best}`,
        `the grid's best cell is the one kineta ranks first (${gridBest}, ${grid.best})`);
  const cell = await page.evaluate((key) => {
    const chart = Chart.getChart(document.getElementById('heat-map'));
    const index = chart.data.datasets[0].data.findIndex((d) => d.cell.run === key);
    const middle = chart.getDatasetMeta(0).data[index].getCenterPoint();
    const rect = chart.canvas.getBoundingClientRect();
    return { x: rect.left + middle.x, y: rect.top + middle.y };
  }, gridBest);
  await page.mouse.click(cell.x, cell.y);
  await waitFor(async () => ((await page.getAttribute('#overlay-angle', 'data-names')) || '').split(',').includes(gridBest),
                'the grid\'s best run overlaid');
  check(true, 'a click on a grid\'s cell overlays its run');
  await page.locator('#heat').screenshot({ path: path.join(shotDir, 'web-grid-heat-map.png') });

  // Refused: no token, a wrong one, another site's page.
  const body = { joint: 'RFLEG_J1', p: 16, i: 4, d: 1, target_deg: 30 };
  const api = server.url + 'api/runs';
  const refusals = [
    ['without the token', {}],
    ['with a wrong token', { 'X-Kineta-Token': '0'.repeat(32) }],
    ['from another site\'s page', { 'X-Kineta-Token': server.token, Origin: 'http://attacker.example' }],
  ];
  for (const [what, headers] of refusals) {
    const refused = await post(api, body, headers);
    check(refused.status === 403, `a POST ${what} is refused with 403 (${refused.status})`);
  }
  const own = await post(api, body, { 'X-Kineta-Token': server.token, Origin: server.url.replace(/\/$/, '') });
  check(own.status === 202, `the same POST with the token from the page's own origin is taken (${own.status})`);
  await page.close();
  server.kill('SIGTERM');

  // Read-only: no forms.
  const readonly = await startKineta(['serve', '--storage', 'storage', '--web', '127.0.0.1:0', '--web-readonly'], folder);
  const view = await policedPage(browser);
  await view.goto(readonly.url);
  await waitFor(async () => view.isVisible('#readonly-note'), 'the read-only note');
  check(!(await view.isVisible('#step-form')) && !(await view.isVisible('#grid-form')),
        'a read-only page shows no forms');
  await view.close();
  readonly.kill('SIGTERM');
}

// A real-time session, stepped by answers written as its prompts come.
async function liveView(browser) {
  const folder = scratch('live');
  const robot = await startKineta(['run', '--web', '127.0.0.1:0'], folder);
  const page = await policedPage(browser);
  const answer = await page.goto(robot.url);
  const frames = async () => Number(await page.getAttribute('body', 'data-live-frames'));
  await waitFor(async () => (await frames()) > 0, 'the first live frames');
  const first = await frames();
  await new Promise((r) => setTimeout(r, 1000));
  const later = await frames();
  check(later > first + 50, `live traces advance (${first} then ${later} frames a second later)`);
  const points = async () =>
    page.evaluate(() => Chart.getChart(document.getElementById('live-angle')).data.datasets[0].data.length);
  check((await points()) > 50, 'the live chart holds the frames');

  await waitFor(async () => robot.out.includes('(y/n) > '), 'the first prompt');
  robot.stdin.write('y\n0\n16\n4\n1\n30\n');
  await waitFor(async () => (await page.getAttribute('#test-angle', 'data-points')) === '256',
                'the test trace of 256 frames');
  const activity = await page.textContent('#status');
  check(activity.includes('RFLEG_J1') && activity.includes('P 16'),
        'the status names the joint under test and its gains: ' + activity.trim());
  check((await page.getAttribute('#joints tbody tr.under-test', 'data-joint')) === '3',
        'the joint under test is highlighted');
  checkPolicy(page, answer, robot, 'Live');
  // The scope charts any set of joints: a click adds one, another removes it.
  await page.click('#joints tbody tr[data-joint="4"]');
  await page.click('#joints tbody tr[data-joint="9"]');
  await waitFor(async () => (await page.getAttribute('#live-angle', 'data-joints')) === 'RFLEG_J1,RFLEG_J2,RRLEG_J1',
                'three joints in the scope');
  await page.click('#joints tbody tr[data-joint="9"]');
  await waitFor(async () => (await page.getAttribute('#live-angle', 'data-joints')) === 'RFLEG_J1,RFLEG_J2',
                'a second click takes a joint out of the scope');
  const scope = await page.evaluate(() => Chart.getChart(document.getElementById('live-angle')).legend.legendItems
    .map((item) => item.text));
  check(JSON.stringify(scope) === '["RFLEG_J1","RFLEG_J2"]', 'the scope names each joint once: ' + JSON.stringify(scope));
  // Saved, the test gets its metrics and verdict drawn on its trace.
  robot.stdin.write('live\n');
  await waitFor(async () => (await page.getAttribute('#test-angle', 'data-marked')) === 'live',
                'the saved test\'s marks');
  const verdict = await page.textContent('#test-verdict');
  check(/saved as live .*settled|saved as live/.test(verdict) && (await page.$('#test-verdict .badge')) !== null,
        'the saved test shows its verdict: ' + verdict);
  const marks = await page.evaluate(() => Object.keys(Chart.getChart(document.getElementById('test-angle'))
    .options.plugins.annotation.annotations).sort());
  const saved = await fetchJson(page, '/api/runs/live');
  check(marks.includes('test-band') && marks.includes('test-rise') === saved.rise_start_ms >= 0 &&
        marks.includes('test-settling') === saved.settling_ms >= 0,
        `the test's band, and its rise and settling time where its verdict (${saved.verdict}) has them, ` +
        'are marked: ' + marks);
  await page.screenshot({ path: path.join(shotDir, 'web-live.png'), fullPage: true });
  robot.stdin.write('n\n');
  const status = await new Promise((resolve) => robot.on('exit', resolve));
  check(status === 0, 'the session ends as usual with the page open');
  await page.close();
}

(async () => {
  fs.mkdirSync(shotDir, { recursive: true });
  const browser = await openBrowser();
  try {
    await runsView(browser);
    await heatMapView(browser);
    await cockpitLoop(browser);
    await liveView(browser);
  } catch (error) {
    fail(error.stack || String(error));
  } finally {
    await browser.close();
  }
  for (const child of children) child.kill('SIGKILL');
})();
