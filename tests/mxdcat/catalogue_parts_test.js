// The catalogue page of an index in several parts, in headless Chromium:
// every part is taken in whatever order they come, the cards stay in the
// order of paths, a word of the last part is found, a prefix over them all,
// and the cards beyond the first ones come at a click.
// usage: node catalogue_parts_test.js OUTDIR COPIES
'use strict';

const fs = require('fs');
const path = require('path');
const { launchChromium, waitForFrames, pageErrors } = require('../viewer/viewer_support.js');

const outdir = path.resolve(process.argv[2]);
const copies = Number(process.argv[3]);
const base = 'file://' + outdir + '/';
const failures = [];
function check(ok, what) {
  if (!ok) {
    failures.push(what);
    console.log('FAIL: ' + what);
  }
}

async function cards(page) {
  return page.$$eval('#grid .card', (all) => all.map((c) => c.dataset.path));
}

async function type(page, id, text) {
  await page.fill('#' + id, text);
  await waitForFrames(page);
}

(async () => {
  const html = fs.readFileSync(path.join(outdir, 'index.html'), 'utf8');
  const head = JSON.parse(/<script type="application\/json" id="catalogue">(.*?)<\/script>/s.exec(html)[1]);
  check(head.parts >= 3, 'an index in several parts: ' + head.parts);
  // The drawings with a word that begins with "flan", read from the parts
  // themselves.
  let expectedFlanges = 0;
  for (let n = 0; n < head.parts; ++n) {
    const text = fs.readFileSync(path.join(outdir, 'catalogue', 'part-' + n + '.js'), 'utf8');
    const entries = JSON.parse(text.slice(text.indexOf('['), text.lastIndexOf(']') + 1));
    for (const d of entries) if (/(^|[^\p{L}\p{N}])flan/u.test([d.t, d.x, d.l, d.p].join(' ').toLowerCase())) expectedFlanges += 1;
  }
  let browser;
  try {
    browser = await launchChromium();
  } catch (e) {
    console.log('SKIP: ' + e.message);
    process.exit(77);
  }
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const watch = pageErrors(page);
    await page.goto(base + 'index.html');
    await page.waitForSelector('body[data-ready="1"]', { timeout: 60000 });
    const status = await page.$eval('#status', (s) => s.textContent);
    check(status.startsWith(head.drawings + ' of ' + head.drawings + ' drawings (the first 60 shown)'), 'every part in: ' + status);
    const first = await cards(page);
    check(first.length === 60 && first.every((p, i) => i === 0 || first[i - 1] < p), 'the first 60 cards, in the order of paths');
    await page.click('#more');
    await waitForFrames(page);
    const more = await cards(page);
    check(more.length === 120 && JSON.stringify(more.slice(0, 60)) === JSON.stringify(first) &&
      more.every((p, i) => i === 0 || more[i - 1] < p), 'a click shows 60 more: ' + more.length);

    const last = 'd' + String(copies - 1).padStart(5, '0');
    await type(page, 'words', last);
    const found = await cards(page);
    check(found.length === 1 && path.basename(found[0]).startsWith(last + '-'), 'a word of the last part: ' + found);
    await type(page, 'words', 'flan*');
    const flanges = Number((await page.$eval('#status', (s) => s.textContent)).split(' ')[0]);
    check(flanges === expectedFlanges, 'a prefix over every part: ' + flanges + ', wanted ' + expectedFlanges);
    check((await cards(page)).length === Math.min(60, flanges), 'the cards of a prefix');
    const ms = Number(await page.evaluate(() => document.body.dataset.searchMs));
    check(ms < 100, 'a search over every part takes ' + ms + ' ms');

    const outside = watch.requests.filter((u) => !u.startsWith(base));
    check(outside.length === 0, 'nothing asked for outside OUTDIR: ' + outside);
    check(watch.errors.length === 0, 'no errors: ' + watch.errors);
  } finally {
    await browser.close();
  }
  console.log(failures.length + ' failures');
  process.exit(failures.length ? 1 : 0);
})().catch((e) => {
  console.log('FAIL: ' + e.stack);
  process.exit(1);
});
