// The web page in a real browser (headless Chromium driven by playwright-core):
// the Runs view of a storage folder overlays two runs, and the Live view of a
// real-time session shows traces that advance and a test's trace as it records.
// Both under the page's Content-Security-Policy, which must block nothing the
// page needs, and without a 404 on the operator's terminal.
//
// Usage: node browser_test.cjs KINETA NODE_MODULES_DIR SCREENSHOT_DIR
'use strict';

const { spawn, spawnSync } = require('child_process');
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
      const found = /web page at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(child.err);
      if (found && !child.url) {
        child.url = found[1];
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
    executablePath: '/usr/bin/chromium',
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

// A storage folder with two recorded runs, served without a robot.
async function runsView(browser) {
  const folder = scratch('runs');
  // Three runs: P 64 D 4 chatters with the smallest ITAE of them, P 16 and
  // P 64 D 1 settle.
  const answers = 'y\n0\n64\n4\n4\n30\np64d4\ny\n0\n16\n4\n1\n-30\np16\n' +
                  'y\n0\n64\n4\n1\n30\np64\nn\n';
  const session = spawnSync(kineta, ['run', '--fast'], { cwd: folder, input: answers });
  check(session.status === 0, 'a fast session saved three runs');
  const server = await startKineta(['serve', '--storage', 'storage', '--web', '127.0.0.1:0'], folder);
  const page = await policedPage(browser);
  const answer = await page.goto(server.url + '#runs=p16,p64');
  await waitFor(async () => (await page.getAttribute('#overlay-angle', 'data-runs')) === '2',
                'the overlay of two runs');
  const drawn = await page.evaluate(() => {
    const chart = Chart.getChart(document.getElementById('overlay-angle'));
    const pwm = Chart.getChart(document.getElementById('overlay-pwm'));
    return { angle: chart.data.datasets.map((d) => d.data.length),
             labels: chart.data.datasets.map((d) => d.label),
             pwm: pwm.data.datasets.map((d) => d.data.length),
             rows: document.querySelectorAll('#runs-table tbody tr').length };
  });
  check(drawn.rows === 3, 'the runs table lists every data file');
  // Per run: angle, reference and the band's two edges above, PWM below.
  check(JSON.stringify(drawn.angle) === JSON.stringify([256, 256, 2, 2, 256, 256, 2, 2]),
        'both runs are drawn with reference and settling band: ' + JSON.stringify(drawn.angle));
  check(drawn.labels[0].includes('P16') && drawn.labels[4].includes('P64'),
        'each run is labelled with its journal entry');
  check(JSON.stringify(drawn.pwm) === '[256,256]', 'both PWM traces are drawn below');
  const icon = await page.evaluate(async () => (await fetch('/favicon.ico')).status);
  check(icon === 200, 'the page has its icon');
  checkPolicy(page, answer, server, 'Runs');
  // Ranked by ITAE either way up, the settled runs come first: a chattering
  // run has no value to rank, however small its ITAE.
  const order = async () => page.evaluate(() =>
    [...document.querySelectorAll('#runs-table tbody tr')].map((row) => row.dataset.name));
  const itaeHeader = 'th:text-matches("^itae_ms_s")';
  await page.click(itaeHeader);
  const up = await order();
  check(JSON.stringify(up) === JSON.stringify(['p16', 'p64', 'p64d4']),
        'by ITAE, smallest first, the chattering run last: ' + JSON.stringify(up));
  await page.click(itaeHeader);
  const down = await order();
  check(JSON.stringify(down) === JSON.stringify(['p64', 'p16', 'p64d4']),
        'by ITAE, largest first, the chattering run still last: ' + JSON.stringify(down));
  await page.screenshot({ path: path.join(shotDir, 'web-runs.png'), fullPage: true });
  const headers = async () => page.evaluate(
    () => [...document.querySelectorAll('#runs-table thead th')].map((cell) => cell.textContent));
  check(!(await headers()).includes('robot'), 'runs of one robot show no robot column');
  const rowsBefore = (await page.$$('#runs-table tbody tr')).length;
  // A run of another seed: now the table and the legends say which run is which.
  const other = spawnSync(kineta, ['run', '--fast', '--seed', '2'],
                          { cwd: folder, input: 'y\n0\n16\n4\n1\n30\nseed2\nn\n' });
  check(other.status === 0, 'a session of another seed saved a run');
  await page.goto(server.url + '#runs=p16,seed2');
  await page.reload();
  await waitFor(async () => (await page.$$('#runs-table tbody tr')).length === rowsBefore + 1,
                'the run of the other seed listed');
  check((await headers()).includes('robot'), 'runs of two seeds show the robot column');
  await waitFor(async () => page.evaluate(() => {
    const labels = Chart.getChart(document.getElementById('overlay-angle')).data.datasets
      .map((d) => d.label);
    return labels.some((l) => l.includes('[built-in robot, seed 2]')) &&
      labels.some((l) => l.includes('[built-in robot, seed 1]'));
  }), 'the overlay legends name each run\'s seed');
  await page.close();
  server.kill('SIGTERM');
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
  await page.screenshot({ path: path.join(shotDir, 'web-live.png'), fullPage: true });
  robot.stdin.write('live\nn\n');
  const status = await new Promise((resolve) => robot.on('exit', resolve));
  check(status === 0, 'the session ends as usual with the page open');
  await page.close();
}

(async () => {
  fs.mkdirSync(shotDir, { recursive: true });
  const browser = await openBrowser();
  try {
    await runsView(browser);
    await liveView(browser);
  } catch (error) {
    fail(error.stack || String(error));
  } finally {
    await browser.close();
  }
  for (const child of children) child.kill('SIGKILL');
})();
