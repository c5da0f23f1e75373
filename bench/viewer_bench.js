// How fast the viewer page opens and draws in headless Chromium:
//   node bench/viewer_bench.js PAGE.html [--runs N] [--width W] [--height H]
// Each run starts a fresh browser, opens the page from its file and waits
// for the first drawn view; then it times frames, each one drawn and its
// pixels read back, so that the rasterizing counts too:
//   whole frame     the whole drawing drawn again (fit, and zoomed in 4x, 16x)
//   pan frame       a drag step of 25 x 15 pixels: the last frame moved, the
//                   uncovered strips drawn
//   zoom frame      a wheel step about the pointer, as the wheel makes it
//                   (the last whole frame scaled while whole frames are slow,
//                   the whole drawing once the zoom rests)
// Medians over the runs are printed, in milliseconds.
'use strict';

const path = require('path');
const { launchChromium, waitForFrames } = require('../tests/viewer/viewer_support');

function median(values) {
  const v = values.slice().sort((a, b) => a - b);
  const mid = Math.floor(v.length / 2);
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

async function oneRun(file, width, height) {
  const launched = Date.now();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width, height } });
    const navigated = Date.now();
    await page.goto('file://' + path.resolve(file));
    await page.waitForSelector('html[data-state="drawn"]', { timeout: 60000 });
    // The first view's pixels, read back: the page is drawn.
    const opened = await page.evaluate(() => {
      document.getElementById('drawing').getContext('2d').getImageData(0, 0, 1, 1);
      return { script: mxdViewer.openedMs, pixels: performance.now() };
    });
    const shown = Date.now();
    const times = { open: opened.pixels, openScript: opened.script, openWall: shown - navigated, launch: navigated - launched };
    const frames = await page.evaluate(() => {
      const v = mxdViewer;
      const repeat = (k, f) => { const out = []; for (let i = 0; i < k; ++i) out.push(f()); return out; };
      const r = {};
      r.wholeFit = repeat(5, () => v.drawFrame());
      r.pan = repeat(20, () => v.panFrame(25, 15));
      v.fit();
      v.drawFrame();
      const w = v.view().width, h = v.view().height;
      r.zoom = repeat(10, () => v.zoomFrame(1.25, w * 0.4, h * 0.6));
      v.fit();
      v.zoomAbout(4, w / 2, h / 2);
      r.whole4 = repeat(5, () => v.drawFrame());
      r.pan4 = repeat(20, () => v.panFrame(-25, 15));
      v.zoomAbout(4, w / 2, h / 2);
      r.whole16 = repeat(5, () => v.drawFrame());
      return r;
    });
    await waitForFrames(page);
    for (const [k, list] of Object.entries(frames)) times[k] = median(list);
    return times;
  } finally {
    await browser.close();
  }
}

async function main() {
  const args = process.argv.slice(2);
  const file = args[0];
  const option = (name, fallback) => { const at = args.indexOf(name); return at > 0 ? Number(args[at + 1]) : fallback; };
  const runs = option('--runs', 5), width = option('--width', 1280), height = option('--height', 800);
  if (!file) {
    console.error('usage: node bench/viewer_bench.js PAGE.html [--runs N] [--width W] [--height H]');
    process.exit(2);
  }
  const all = [];
  for (let k = 0; k < runs; ++k) all.push(await oneRun(file, width, height));
  const rows = [
    ['browser start', 'launch'],
    ['open to drawn (script)', 'openScript'],
    ['open to drawn (pixels)', 'open'],
    ['open, wall clock', 'openWall'],
    ['whole frame at fit', 'wholeFit'],
    ['pan frame at fit', 'pan'],
    ['zoom frame (wheel)', 'zoom'],
    ['whole frame at 4x', 'whole4'],
    ['pan frame at 4x', 'pan4'],
    ['whole frame at 16x', 'whole16'],
  ];
  console.log(`page ${file}, ${width}x${height}, medians of ${runs} fresh browsers (ms)`);
  for (const [label, key] of rows) {
    const values = all.map((t) => t[key]);
    console.log(label.padEnd(26) + median(values).toFixed(1).padStart(8) +
      '   (' + values.map((v) => v.toFixed(0)).join(' ') + ')');
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
