// What the viewer's browser tests and its benchmark share: starting
// Chromium, reading a page's data, waiting for frames, and recording what a
// page says and asks for.
'use strict';

const fs = require('fs');
const path = require('path');

function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch (e) {
    throw new Error('playwright-core is not installed: run `npm ci` in the project folder (' + e.message + ')');
  }
}

// The browser: WMX_CHROMIUM, else chromium or chromium-browser on PATH.
function chromiumPath() {
  if (process.env.WMX_CHROMIUM) return process.env.WMX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) { /* not here */ }
    }
  }
  return null;
}

// Starts headless Chromium: a promise that fails when Chromium cannot start
// (the one reason a test skips), while a missing playwright-core throws at
// once. The flags keep Chromium from reaching out to the network on its own.
function launchChromium() {
  const { chromium } = loadPlaywright();
  const executablePath = chromiumPath();
  if (!executablePath) return Promise.reject(new Error('no chromium on PATH (or set WMX_CHROMIUM)'));
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-default-apps'],
    timeout: 60000,
  });
}

// The drawing's data as the page holds it.
function readPageData(file) {
  const html = fs.readFileSync(file, 'latin1');
  const open = '<script type="application/json" id="drawing-data">';
  const start = html.indexOf(open);
  const end = html.indexOf('</script>', start);
  if (start < 0 || end < 0) throw new Error(file + ': no drawing data');
  return JSON.parse(html.slice(start + open.length, end));
}

// Resolves after the page has drawn two more frames.
function waitForFrames(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

// Console errors, uncaught exceptions and every request the page makes.
function pageErrors(page) {
  const watch = { errors: [], requests: [] };
  page.on('console', (m) => { if (m.type() === 'error') watch.errors.push('console: ' + m.text()); });
  page.on('pageerror', (e) => watch.errors.push('exception: ' + e.message));
  page.on('request', (r) => watch.requests.push(r.url()));
  return watch;
}

module.exports = { launchChromium, readPageData, waitForFrames, pageErrors };
