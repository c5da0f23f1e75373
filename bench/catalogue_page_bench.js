// How fast the catalogue page that `mxdcat html` writes opens and answers
// in headless Chromium:
//   node bench/catalogue_page_bench.js OUTDIR/index.html [--runs N] [--screenshot FILE.png] [QUERY...]
// Each run starts a fresh browser and opens the page from its file:
//   first cards shown  from the navigation to the frame that shows the
//                      first cards (the first part of the index in)
//   whole index in     until every part is in, the folder tree and the lists made
// then types each QUERY into its box as a user does, a key at a time, and
// takes the time from the last key (its event's time stamp) to the frame
// that shows the results. A QUERY is BOX=TEXT, BOX one of words, hole,
// fits, larger; the default a word, a prefix, two words, a hole and a size.
// Medians over the runs, in milliseconds.
'use strict';

const path = require('path');
const { launchChromium } = require('../tests/viewer/viewer_support');

const args = process.argv.slice(2);
const file = path.resolve(args[0]);
let runs = 5;
let screenshot = '';
const queries = [];
for (let i = 1; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '--screenshot') screenshot = args[++i];
  else queries.push(args[i]);
}
if (queries.length === 0) queries.push('words=DETAIL', 'words=sect*', 'words=DO NOT SCALE', 'hole=6.6', 'fits=1000x900');

function median(values) {
  const v = values.slice().sort((a, b) => a - b);
  const mid = Math.floor(v.length / 2);
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

async function oneRun() {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    // Marks in the page's own clock, from the start of its navigation: the
    // frame after the first cards went in, and the index whole.
    await page.addInitScript(() => {
      window.benchMarks = {};
      document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver((changes, seen) => {
          seen.disconnect();
          requestAnimationFrame(() => setTimeout(() => { window.benchMarks.first = performance.now(); }, 0));
        }).observe(document.getElementById('grid'), { childList: true });
        new MutationObserver((changes, seen) => {
          if (document.body.dataset.ready !== '1') return;
          seen.disconnect();
          window.benchMarks.ready = performance.now();
        }).observe(document.body, { attributes: true });
      });
    });
    await page.goto('file://' + file, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.benchMarks && window.benchMarks.ready && window.benchMarks.first, null,
      { timeout: 120000, polling: 50 });
    const marks = await page.evaluate(() => window.benchMarks);
    const times = { 'first cards shown': marks.first, 'whole index in': marks.ready };
    await page.evaluate(() => {
      for (const box of document.querySelectorAll('header input'))
        box.addEventListener('keydown', (e) => { window.lastKey = e.timeStamp; }, true);
    });
    for (const q of queries) {
      const [box, text] = [q.slice(0, q.indexOf('=')), q.slice(q.indexOf('=') + 1)];
      await page.click('#' + box);
      await page.keyboard.type(text);
      const result = await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done({
        ms: performance.now() - window.lastKey, status: document.getElementById('status').textContent,
      }), 0))));
      times[q] = result.ms;
      times[q + ' status'] = result.status;
      await page.fill('#' + box, '');
    }
    if (screenshot) {
      await page.fill('#words', queries.length ? 'DETAIL' : '');
      await page.waitForTimeout(500);  // the thumbnails in view decoded
      await page.screenshot({ path: screenshot });
    }
    return times;
  } finally {
    await browser.close();
  }
}

(async () => {
  const all = [];
  for (let r = 0; r < runs; ++r) all.push(await oneRun());
  for (const key of Object.keys(all[0])) {
    if (key.endsWith(' status')) continue;
    const status = all[0][key + ' status'];
    console.log(key.padEnd(28) + median(all.map((t) => t[key])).toFixed(0).padStart(7) + ' ms' + (status ? '   (' + status + ')' : ''));
  }
})().catch((e) => {
  console.error(e.stack);
  process.exit(1);
});
