// Soak: how long from opening the cockpit to a new step test drawn on it?
// Serves a storage folder of one run with `kineta serve`, then, ROUNDS times,
// opens the page with its token in headless Chromium, fills the step form
// with gains of that round, clicks Run step test and waits until the new run
// is overlaid on the chart. Prints each round's wall times (page open to the
// form ready, click to the run in the table, click to the run drawn, page open
// to the run drawn) and their medians beside the 2 s goal.
//
// Usage: node scripts/soak-cockpit.cjs [KINETA [ROUNDS]]
//   (default build/release/bin/kineta, 10 rounds; playwright-core from
//   build/node, which scripts/setup-deps.sh installs)
'use strict';

const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.resolve(__dirname, '..');
const kineta = path.resolve(process.argv[2] || path.join(repo, 'build/release/bin/kineta'));
const rounds = Number(process.argv[3] || 10);
const { chromium } = require(path.join(repo, 'build/node/node_modules/playwright-core'));
const GOAL_MS = 2000;

// Debian's Chromium: KINETA_CHROMIUM if set, else the first chromium on PATH.
function chromiumPath() {
  if (process.env.KINETA_CHROMIUM) return process.env.KINETA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (dir && fs.existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

function serve(folder) {
  const child = spawn(kineta, ['serve', '--storage', 'storage', '--web', '127.0.0.1:0'],
                      { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      said += d;
      const found = /web page at (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/.exec(said);
      if (found && !child.url) {
        child.url = found[1];
        resolve(child);
      }
    });
    child.on('exit', (code) => reject(new Error(`kineta serve ended (${code}): ${said}`)));
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kineta-soak-cockpit-'));
  const before = spawnSync(kineta, ['run', '--fast'], { cwd: folder, input: 'y\n0\n16\n4\n1\n30\np16\nn\n' });
  if (before.status !== 0) throw new Error('the first run failed: ' + before.stderr);
  const server = await serve(folder);
  const browser = await chromium.launch({
    executablePath: chromiumPath(), headless: true,
    chromiumSandbox: process.getuid() !== 0, args: ['--disable-gpu', '--no-first-run'],
  });
  const times = { ready: [], listed: [], drawn: [], total: [] };
  console.log('round  open->form ready  click->in table  click->drawn  open->drawn  [ms]');
  for (let round = 1; round <= rounds; ++round) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const opened = Date.now();
    await page.goto(server.url);
    await page.waitForSelector('#step-form:not([hidden])');
    await page.waitForSelector('#overlay-angle[data-runs]:not([data-runs="0"])');
    const ready = Date.now();
    const rows = await page.$$eval('#runs-table tbody tr', (r) => r.length);
    await page.getByLabel('P', { exact: true }).fill(String(16 + round));
    await page.getByRole('button', { name: 'Run step test' }).click();
    const clicked = Date.now();
    await page.waitForFunction((n) => document.querySelectorAll('#runs-table tbody tr').length === n + 1,
                               rows, { polling: 'raf', timeout: 30000 });
    const listed = Date.now();
    const name = await page.$eval('#runs-table tbody tr', (row) => row.dataset.name);
    await page.waitForFunction((n) => (document.getElementById('overlay-angle').dataset.names || '')
      .split(',').includes(n), name, { polling: 'raf', timeout: 30000 });
    const drawn = Date.now();
    times.ready.push(ready - opened);
    times.listed.push(listed - clicked);
    times.drawn.push(drawn - clicked);
    times.total.push(drawn - opened);
    console.log(`${String(round).padStart(5)}  ${String(ready - opened).padStart(16)}  ` +
                `${String(listed - clicked).padStart(15)}  ${String(drawn - clicked).padStart(12)}  ` +
                `${String(drawn - opened).padStart(11)}`);
    await page.close();
  }
  const total = median(times.total);
  console.log(`median ${String(median(times.ready)).padStart(16)}  ${String(median(times.listed)).padStart(15)}  ` +
              `${String(median(times.drawn)).padStart(12)}  ${String(total).padStart(11)}`);
  console.log(`page open to the new run drawn: median ${total} ms, ${(total / GOAL_MS).toFixed(2)} of the ` +
              `${GOAL_MS} ms goal (largest ${Math.max(...times.total)} ms) over ${rounds} rounds`);
  await browser.close();
  server.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
})().catch((error) => { console.error(error); process.exit(1); });
