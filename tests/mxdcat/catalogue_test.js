// The catalogue page that `mxdcat html` writes, in headless Chromium: a
// search for a text and for a hole diameter shows the right thumbnails, a
// click opens the drawing's viewer page and its link leads back, the broken
// list gives the reasons, hostile texts stay text, and nothing is asked for
// outside OUTDIR.
// usage: node catalogue_test.js OUTDIR [screenshot=FILE.png]
'use strict';

const path = require('path');
const { launchChromium, waitForFrames, pageErrors } = require('../viewer/viewer_support.js');

const outdir = path.resolve(process.argv[2]);
const screenshot = (process.argv.find((a) => a.startsWith('screenshot=')) || '').slice('screenshot='.length);
const base = 'file://' + outdir + '/';
const failures = [];
function check(ok, what) {
  if (!ok) {
    failures.push(what);
    console.log('FAIL: ' + what);
  }
}

async function shown(page) {
  return page.$$eval('#grid .card', (cards) => cards.map((c) => c.dataset.path.slice(c.dataset.path.lastIndexOf('/') + 1)).sort());
}

async function type(page, id, text) {
  await page.fill('#' + id, text);
  await waitForFrames(page);
}

(async () => {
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
    await page.waitForSelector('body[data-ready="1"]', { timeout: 20000 });

    await type(page, 'words', 'FLANSCH');
    check(JSON.stringify(await shown(page)) === JSON.stringify(['cut.mxd', 'flange.mxd', 'reordered.mxd']),
      'a search for a title: ' + (await shown(page)));
    await type(page, 'words', '144.2');
    check(JSON.stringify(await shown(page)) === JSON.stringify(['flange.mxd', 'plate.mxd', 'reordered.mxd']),
      'a search for a number in a text: ' + (await shown(page)));
    await type(page, 'words', '');
    await type(page, 'hole', '12');
    check(JSON.stringify(await shown(page)) === JSON.stringify(['flange.mxd', 'reordered.mxd']),
      'a search for a hole diameter: ' + (await shown(page)));
    const pictures = await page.$$eval('#grid .card img', (imgs) => Promise.all(imgs.map((i) =>
      i.complete ? Math.max(i.naturalWidth, i.naturalHeight)
        : new Promise((done) => { i.onload = () => done(Math.max(i.naturalWidth, i.naturalHeight)); i.onerror = () => done(0); }))));
    check(pictures.length === 2 && pictures.every((w) => w === 256), 'the thumbnails show, 256 pixels on the longer side: ' + pictures);
    const ms = Number(await page.evaluate(() => document.body.dataset.searchMs));
    check(ms < 100, 'a search takes ' + ms + ' ms');
    await type(page, 'hole', '');
    await page.check('#broken-only');
    await waitForFrames(page);
    check(JSON.stringify(await shown(page)) === JSON.stringify(['cut.mxd', 'empty.mxd']), 'the broken filter: ' + (await shown(page)));
    await page.uncheck('#broken-only');
    await type(page, 'fits', '120x120');
    check(!(await shown(page)).includes('large.mxd') && (await shown(page)).includes('flange.mxd'), 'the size filter');
    await type(page, 'fits', '');

    const broken = await page.$eval('#broken', (ul) => ul.textContent);
    check(broken.includes('cut short: ') && broken.includes('empty file'), 'the broken list gives the reasons: ' + broken);
    const dups = await page.$eval('#duplicates', (d) => d.textContent);
    check(dups.includes('The same geometry in different files') && dups.includes('reordered.mxd'), 'the duplicate groups: ' + dups);

    // Hostile texts: shown as they are, never run or parsed.
    await type(page, 'words', 'onerror');
    const hostile = await page.$eval('#grid .card .title', (t) => t.textContent).catch(() => '');
    check(hostile === '<b id="pwned-title">bold</b>', 'a hostile title stays text: ' + hostile);
    check(await page.evaluate(() => window.pwned === undefined && !document.getElementById('pwned-title')), 'no hostile text ran');
    // Its items are all on a switched-off layer: no blank picture, but why.
    const placeholder = await page.$eval('#grid .card', (c) => ({ img: c.querySelector('img') !== null,
      text: (c.querySelector('.none') || {}).textContent }));
    check(!placeholder.img && placeholder.text === 'nothing on a shown layer', 'a drawing that shows nothing says so: ' +
      JSON.stringify(placeholder));

    if (screenshot) {
      await type(page, 'words', '');
      await page.screenshot({ path: screenshot });
    }

    await type(page, 'words', 'umsortiert');
    await page.click('#grid .card');
    await page.waitForSelector('#back-to-catalogue', { timeout: 20000 });
    check(page.url().startsWith(base + 'drawings/') && (await page.$('canvas')) !== null, 'a click opens the viewer page: ' + page.url());
    await page.click('#back-to-catalogue');
    await page.waitForSelector('body[data-ready="1"]', { timeout: 20000 });
    check(page.url().startsWith(base + 'index.html'), 'the viewer page leads back: ' + page.url());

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
