// Makes docs/viewer.png, the README's picture of the viewer: the sample
// drawing with one hole selected.
//   build/bin/mxdimport examples/plate.mxd -o plate.html && node docs/viewer_screenshot.js plate.html docs/viewer.png
'use strict';

const path = require('path');
const { launchChromium, readPageData, waitForFrames } = require('../tests/viewer/viewer_support');

async function main() {
  const [page_file, out] = process.argv.slice(2);
  const data = readPageData(page_file);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 700 } });
    await page.goto('file://' + path.resolve(page_file));
    await page.waitForSelector('html[data-state="drawn"]');
    const hole = data.items.find((it) => it[1] === 'wx12_Hole_3');
    const v = await page.evaluate(() => mxdViewer.view());
    const r = await page.evaluate(() => { const b = document.getElementById('drawing').getBoundingClientRect(); return [b.left, b.top]; });
    const a = 0.75 * Math.PI;
    const x = r[0] + (hole[4] + hole[7] * Math.cos(a) - v.x0) * v.scale;
    const y = r[1] + (v.y1 - hole[5] - hole[7] * Math.sin(a)) * v.scale;
    await page.mouse.click(x, y);
    await page.mouse.move(r[0] + 5, r[1] + 5);
    await waitForFrames(page);
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
