// Makes docs/viewer-open-ends.png, the README's picture of the viewer
// ringing the open ends of an outline that does not close:
//   build/bin/write_contour_drawings broken-plate.mxd parts.mxd &&
//   build/bin/mxdimport --contours broken-plate.mxd -o broken-plate.html &&
//   node docs/open_ends_screenshot.js broken-plate.html docs/viewer-open-ends.png
'use strict';

const path = require('path');
const { launchChromium, waitForFrames } = require('../tests/viewer/viewer_support');

async function main() {
  const [page_file, out] = process.argv.slice(2);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 700 } });
    await page.goto('file://' + path.resolve(page_file));
    await page.waitForSelector('html[data-state="drawn"]');
    await waitForFrames(page);
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
