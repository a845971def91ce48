// page-picture.cjs URL OUT.png SELECTOR [PART]: a picture of kineta's web page
// in headless Chromium, taken once SELECTOR matches (the page has drawn): the
// whole page, or only the element PART.
'use strict';
const path = require('path');
const os = require('os');
const fs = require('fs');

const [url, out, ready, part] = process.argv.slice(2);
const repo = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(repo, 'build/node/node_modules/playwright-core'));

// Debian's Chromium: KINETA_CHROMIUM if set, else the first chromium on PATH.
function chromiumPath() {
  if (process.env.KINETA_CHROMIUM) return process.env.KINETA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (dir && fs.existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kineta-picture-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, chromiumSandbox: process.getuid() !== 0,
    viewport: { width: 1150, height: 900 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector(ready, { state: 'attached', timeout: 60000 });
  if (part) await page.locator(part).screenshot({ path: out });
  else await page.screenshot({ path: out, fullPage: true });
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
})().catch((error) => { console.error(error); process.exit(1); });
