// Soak: do open web pages delay the robot's frames? Runs a real-time session
// for 60 s without the page, then one for 60 s with the Live view open in
// three tabs of headless Chromium (each tab takes every frame), and prints the
// robot's own report of each: frames missed (a whole 8 ms period late or
// more) and the latest frame. Each session records one test at the start and
// then waits at the prompt, the robot holding its posture, until "n" ends it.
//
// Usage: node scripts/soak-web.cjs [KINETA [SECONDS]]
//   (default build/release/bin/kineta, 60 s; playwright-core from build/node,
//   which scripts/setup-deps.sh installs)
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.resolve(__dirname, '..');
const kineta = path.resolve(process.argv[2] || path.join(repo, 'build/release/bin/kineta'));
const seconds = Number(process.argv[3] || 60);
const { chromium } = require(path.join(repo, 'build/node/node_modules/playwright-core'));
const TABS = 3;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function startSession(withPage) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kineta-soak-web-'));
  const args = ['run', '--storage', path.join(folder, 'storage')];
  if (withPage) args.push('--web', '127.0.0.1:0');
  const child = spawn(kineta, args, { env: { ...process.env, KINETA_ROBOT_REPORT: '1' },
                                      stdio: ['pipe', 'ignore', 'pipe'] });
  child.err = '';
  child.stderr.on('data', (d) => { child.err += d; });
  child.ended = new Promise((resolve) => child.on('exit', resolve));
  child.stdin.write('y\n0\n16\n4\n1\n30\nsoak\n');
  return child;
}

async function pageUrl(child) {
  for (let waited = 0; waited < 10000; waited += 50) {
    const found = /web page at (http:\/\/\S+)/.exec(child.err);
    if (found) return found[1];
    await pause(50);
  }
  throw new Error('kineta did not say where its page is: ' + child.err);
}

function report(child) {
  const found = /OVirtualRobot: (\d+) frames, [\d.]+ s; (\d+) missed, latest ([\d.]+) ms late/.exec(child.err);
  if (!found) throw new Error('no frame report: ' + child.err);
  return { frames: Number(found[1]), missed: Number(found[2]), latest: Number(found[3]) };
}

async function session(withPage) {
  const child = startSession(withPage);
  let browser = null;
  let tabs = [];
  if (withPage) {
    const url = await pageUrl(child);
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium', headless: true, chromiumSandbox: process.getuid() !== 0,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    });
    const context = await browser.newContext({ viewport: { width: 1200, height: 1400 } });
    for (let tab = 0; tab < TABS; ++tab) {
      const page = await context.newPage();
      await page.goto(url);
      tabs.push(page);
    }
  }
  await pause(seconds * 1000);
  const received = await Promise.all(tabs.map((tab) => tab.getAttribute('body', 'data-live-frames')));
  child.stdin.end('n\n');
  await child.ended;
  if (browser) await browser.close();
  return { ...report(child), received };
}

(async () => {
  const without = await session(false);
  const withTabs = await session(true);
  const line = (r) => `${r.frames} frames, ${r.missed} missed, the latest ${r.latest.toFixed(3)} ms late`;
  console.log(`real-time sessions of ${seconds} s:`);
  console.log(`  without the page:       ${line(without)}`);
  console.log(`  the page in ${TABS} tabs:    ${line(withTabs)}; frames each tab received: ${withTabs.received.join(', ')}`);
  console.log(`  the latest frame with the page open, against without: ${(withTabs.latest - without.latest).toFixed(3)} ms (goal: at most 1 ms more)`);
})().catch((error) => { console.error(error); process.exit(1); });
