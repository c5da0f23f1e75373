// The viewer page that mxdimport writes, opened from a file in a real
// Chromium driven by playwright-core: node viewer_test.js PAGE.html CASE...
//
// Cases: opens, layers, click HOLE, find NAME, zoom, failed, hostile,
// keyboard, pinch, measures (the calibration drawing), openends=N (the rings
// of a page written with --contours). Exits 0 when every case passed, 1 when one failed, 77
// when Chromium cannot start (the only reason to skip). Chromium is the one
// named by WMX_CHROMIUM, else the first of chromium and chromium-browser on
// PATH.
'use strict';

const fs = require('fs');
const path = require('path');
const assert = require('assert');
const { launchChromium, readPageData, waitForFrames, pageErrors } = require('./viewer_support');

const SKIP = 77;

async function main() {
  const [pageFile, ...caseArgs] = process.argv.slice(2);
  if (!pageFile || caseArgs.length === 0) {
    console.error('usage: node viewer_test.js PAGE.html CASE...');
    process.exit(2);
  }
  const data = readPageData(pageFile);
  let browser;
  const launching = launchChromium();
  try {
    browser = await launching;
  } catch (e) {
    console.log('SKIPPED: Chromium cannot start: ' + String(e.message || e).split('\n')[0]);
    process.exit(SKIP);
  }
  let passed = 0, failed = 0;
  try {
    for (const arg of caseArgs) {
      const [name, param] = arg.split('=');
      const run = cases[name];
      if (!run) throw new Error('unknown case ' + name);
      const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
      const page = await context.newPage();
      const watch = pageErrors(page);
      try {
        await page.goto('file://' + path.resolve(pageFile));
        await page.waitForSelector('html[data-state="drawn"]', { timeout: 30000 });
        await run({ page, data, param, watch, file: pageFile });
        assert.deepStrictEqual(watch.errors, [], 'console errors and uncaught exceptions');
        console.log('ok - ' + arg);
        ++passed;
      } catch (e) {
        console.log('not ok - ' + arg + '\n  ' + String(e.stack || e).split('\n').join('\n  '));
        ++failed;
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}

// ------------------------------------------------------------------ helpers

const view = (page) => page.evaluate(() => mxdViewer.view());

function toScreen(v, x, y) { return [(x - v.x0) * v.scale, (v.y1 - y) * v.scale]; }

async function canvasOrigin(page) {
  return page.evaluate(() => { const r = document.getElementById('drawing').getBoundingClientRect(); return [r.left, r.top]; });
}

async function inspectorValue(page, term) {
  return page.evaluate((t) => {
    const dd = document.querySelector('#inspect dd[data-term="' + t + '"]');
    return dd ? dd.textContent : null;
  }, term);
}

function layerText(data, l) {
  const layer = data.layers[l];
  return layer.number === undefined ? '(no layer)' : layer.number + ' ' + layer.name;
}

function sorted(list) { return list.slice().sort(); }

// Non-white pixels of a PNG, counted by the browser itself in a page of
// its own.
async function inkOf(browser, png) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      let ink = 0;
      for (let k = 0; k < px.length; k += 4) if (px[k] < 200 || px[k + 1] < 200 || px[k + 2] < 200) ++ink;
      return { ink, total: px.length / 4 };
    }, png.toString('base64'));
  } finally {
    await page.close();
  }
}

// ------------------------------------------------------------------ cases

const cases = {
  // The open ends of the contour report (--contours): a red ring round each,
  // on a layer of their own that the panel switches off and on.
  async openends({ page, param }) {
    const want = Number(param);
    const count = await page.textContent('#open-ends-count');
    assert.strictEqual(Number(count), want, 'open ends listed');
    assert.strictEqual(await page.isVisible('#open-ends-toggle'), want > 0 || count !== null);
    const ringed = () => page.evaluate(() => {
      const ends = JSON.parse(document.getElementById('open-ends').textContent).ends;
      const c = document.getElementById('drawing');
      const g = c.getContext('2d');
      const v = mxdViewer.view();
      const dpr = window.devicePixelRatio || 1;
      let red = 0;
      for (let k = 0; k < ends.length; k += 2) {
        const sx = (ends[k] - v.x0) * v.scale * dpr, sy = (v.y1 - ends[k + 1]) * v.scale * dpr;
        // Somewhere on the ring's left or right, 7 pixels out.
        let found = false;
        for (const dx of [-7 * dpr, 7 * dpr])
          for (let d = -2; d <= 2 && !found; ++d) {
            const p = g.getImageData(Math.round(sx + dx + d), Math.round(sy), 1, 1).data;
            found = p[0] > 180 && p[1] < 80 && p[2] < 110;
          }
        if (found) ++red;
      }
      return red;
    });
    assert.strictEqual(await ringed(), want, 'every open end ringed');
    await page.uncheck('#open-ends-on');
    await waitForFrames(page);
    assert.strictEqual(await ringed(), 0, 'no ring with the layer off');
    await page.check('#open-ends-on');
    await waitForFrames(page);
    assert.strictEqual(await ringed(), want, 'the rings back');
  },

  // No console error, no request besides the page itself, a drawn view that
  // is not blank on screen, the sheet fitted with the drawing in the middle.
  async opens({ page, data, watch, file }) {
    assert.deepStrictEqual(watch.requests, ['file://' + path.resolve(file)]);
    const title = await page.textContent('#title');
    assert.strictEqual(title, data.input);
    const shot = await page.locator('#view').screenshot();
    const { ink, total } = await inkOf(page.context().browser(), shot);
    if (data.extent) assert.ok(ink > total / 500, 'the drawing shows: ' + ink + ' dark pixels of ' + total);
    if (data.extent) {
      const v = await view(page);
      const [cx, cy] = toScreen(v, (data.extent[0] + data.extent[2]) / 2, (data.extent[1] + data.extent[3]) / 2);
      assert.ok(Math.abs(cx - v.width / 2) < 1 && Math.abs(cy - v.height / 2) < 1, 'the drawing is centred');
      const [x0, y0] = toScreen(v, data.extent[0], data.extent[3]);
      const [x1, y1] = toScreen(v, data.extent[2], data.extent[1]);
      assert.ok(x0 >= 0 && y0 >= 0 && x1 <= v.width && y1 <= v.height, 'the drawing fits the window');
      assert.ok(x1 - x0 > 0.8 * v.width || y1 - y0 > 0.8 * v.height, 'and fills it');
    }
    // Every layer of the page in the panel, switched-off ones unchecked,
    // with its drawn and failed items.
    const rows = await page.$$eval('#layers li', (lis) => lis.map((li) => ({
      text: li.querySelector('.number').textContent + ' ' + li.querySelector('.name').textContent,
      count: li.querySelector('.count').textContent,
      failed: li.querySelector('.failed') ? li.querySelector('.failed').textContent : '',
      checked: li.querySelector('input').checked,
    })));
    assert.deepStrictEqual(rows, data.layers.map((l, k) => ({
      text: l.number === undefined ? ' (no layer)' : layerText(data, k),
      count: String(l.items),
      failed: l.failed ? l.failed + ' failed' : '',
      checked: l.visible,
    })));
    // A layer whose items all failed (the sample's hatching) is listed too.
    for (const f of data.failed) {
      if (f[2] === null) continue;
      assert.ok(rows.some((r) => r.text === f[2] + ' ' + f[3]), 'the layer of failed ' + f[1] + ' is listed');
    }
    // The Find box shows its hint whole: typed in, the hint would not
    // scroll the box.
    const room = await page.evaluate(() => {
      const input = document.getElementById('find-name');
      input.value = input.placeholder;
      const sizes = { text: input.scrollWidth, box: input.clientWidth };
      input.value = '';
      return sizes;
    });
    assert.ok(room.text <= room.box, 'the placeholder needs ' + room.text + ' px, the box has ' + room.box);
  },

  // The calibration drawing's figures on the canvas, by their ink: the
  // line 100 long (wx1), the circle of radius 25 (wx2), the ten H 5 high
  // and 50 wide (wx3) and the bold title 7 high (wx5), in drawing units.
  async measures({ page }) {
    const got = await page.evaluate(() => {
      const c = document.getElementById('drawing');
      const g = c.getContext('2d');
      const px = g.getImageData(0, 0, c.width, c.height).data;
      const v = mxdViewer.view();
      const perUnit = v.scale * (window.devicePixelRatio || 1);
      const ink = (name, pad) => {
        const [x0, y0, x1, y1] = mxdViewer.screenBoxOf(name)[0];
        let c0 = Infinity, r0 = Infinity, c1 = -Infinity, r1 = -Infinity;
        for (let y = Math.max(0, Math.floor(y0 - pad)); y < Math.min(c.height, Math.ceil(y1 + pad)); ++y)
          for (let x = Math.max(0, Math.floor(x0 - pad)); x < Math.min(c.width, Math.ceil(x1 + pad)); ++x) {
            const k = 4 * (y * c.width + x);
            if (px[k] < 128 && px[k + 1] < 128 && px[k + 2] < 128) {
              c0 = Math.min(c0, x); c1 = Math.max(c1, x); r0 = Math.min(r0, y); r1 = Math.max(r1, y);
            }
          }
        return [(c1 - c0 + 1) / perUnit, (r1 - r0 + 1) / perUnit];
      };
      const pen = 0.25;
      const [line] = ink('wx1', 4);
      const [cw, ch] = ink('wx2', 4);
      const [textWidth, capitals] = ink('wx3', 2);
      const [, title] = ink('wx5', 2);
      return { line: line - pen, radius: (cw + ch) / 4 - pen / 2, textWidth, capitals, title, perUnit };
    });
    console.log('  measured: ' + JSON.stringify(got));
    // A pixel is a good part of a millimetre at the fitted scale.
    const tolerance = 1.5 / got.perUnit;
    assert.ok(Math.abs(got.line - 100) <= 2 * tolerance, 'line ' + got.line);
    assert.ok(Math.abs(got.radius - 25) <= tolerance, 'radius ' + got.radius);
    assert.ok(Math.abs(got.textWidth - 48.7) <= 2 * tolerance, 'text width ' + got.textWidth);
    assert.ok(Math.abs(got.capitals - 5) <= tolerance, 'capitals ' + got.capitals);
    assert.ok(Math.abs(got.title - 7) <= tolerance, 'title capitals ' + got.title);
  },

  // Unchecking a layer hides exactly the items on it (and the members of
  // compounds on it); the pixels that change lie on those items; checking it
  // again gives the same picture as before.
  async layers({ page, data, param }) {
    const l = param !== undefined ? Number(param) : data.layers.findIndex((x) => x.visible && x.items > 0);
    assert.ok(l >= 0 && l < data.layers.length && data.layers[l].visible, 'a visible layer ' + param);
    const hidden = hiddenWithLayer(data, l);
    const before = await page.evaluate(() => mxdViewer.shownItems());
    const v = await view(page);
    const rects = [];
    for (let i = 0; i < data.items.length; ++i) if (hidden[i]) rects.push(...screenRects(data, i, v));
    await page.evaluate(() => { const c = document.getElementById('drawing'); window.__pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; });

    await page.locator('#layers li').nth(l).locator('input').click();
    await waitForFrames(page);
    const after = await page.evaluate(() => mxdViewer.shownItems());
    const expected = before.slice();
    for (let i = 0; i < data.items.length; ++i) {
      if (!hidden[i]) continue;
      const at = expected.indexOf(nameOf(data, i));
      if (at >= 0) expected.splice(at, 1);
    }
    assert.deepStrictEqual(sorted(after), sorted(expected), 'the items still shown');
    assert.strictEqual(await page.locator('#layers li').nth(l).locator('input').isChecked(), false);

    const diff = await page.evaluate((rs) => {
      const c = document.getElementById('drawing');
      const now = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const mask = new Uint8Array(c.width * c.height);
      for (const [x0, y0, x1, y1] of rs)
        for (let y = Math.max(0, Math.floor(y0)); y < Math.min(c.height, Math.ceil(y1)); ++y)
          mask.fill(1, y * c.width + Math.max(0, Math.floor(x0)), y * c.width + Math.min(c.width, Math.ceil(x1)));
      let changed = 0, outside = 0;
      for (let k = 0; k < mask.length; ++k) {
        const o = 4 * k;
        if (now[o] !== __pixels[o] || now[o + 1] !== __pixels[o + 1] || now[o + 2] !== __pixels[o + 2]) {
          ++changed;
          if (!mask[k]) ++outside;
        }
      }
      return { changed, outside };
    }, rects);
    assert.ok(diff.changed > 0, 'the layer\'s items disappear from the picture');
    assert.strictEqual(diff.outside, 0, 'no pixel off the layer\'s items changes');

    await page.locator('#layers li').nth(l).locator('input').click();
    await waitForFrames(page);
    assert.deepStrictEqual(sorted(await page.evaluate(() => mxdViewer.shownItems())), sorted(before));
    const same = await page.evaluate(() => {
      const c = document.getElementById('drawing');
      const now = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      for (let k = 0; k < now.length; ++k) if (now[k] !== __pixels[k]) return false;
      return true;
    });
    assert.ok(same, 'checked again, the picture is as before');

    // "none" and "all".
    await page.click('#layers-none');
    await waitForFrames(page);
    assert.deepStrictEqual(await page.evaluate(() => mxdViewer.shownItems()), []);
    await page.click('#layers-all');
    await waitForFrames(page);
    assert.strictEqual((await page.evaluate(() => mxdViewer.shownItems())).length, data.items.length);
  },

  // Clicking on a hole's edge shows its name and layer, and highlights it.
  async click({ page, data, param }) {
    const i = data.items.findIndex((it) => it[1] === param);
    assert.ok(i >= 0 && data.items[i][0] === 1, param + ' is a circle in the page');
    await page.evaluate((name) => { const f = document.getElementById('find-name'); f.value = name; }, param);
    // Zoomed to it by the search, then clicked where no other line is near.
    await page.press('#find-name', 'Enter');
    await waitForFrames(page);
    await page.keyboard.press('Escape');
    await page.evaluate(() => document.activeElement.blur());
    await page.evaluate(() => mxdViewer.zoomAbout(1, 0, 0));
    const v = await view(page);
    const [cx, cy, r] = [data.items[i][4], data.items[i][5], data.items[i][7]];
    let best = null;
    for (let k = 0; k < 16; ++k) {
      const a = (k / 16) * 2 * Math.PI;
      const x = cx + r * Math.cos(a), y = cy + r * Math.sin(a);
      const d = nearestOther(data, i, x, y);
      if (!best || d > best.d) best = { x, y, d };
    }
    const [sx, sy] = toScreen(v, best.x, best.y);
    const [ox, oy] = await canvasOrigin(page);
    await page.mouse.move(ox + sx, oy + sy);
    assert.strictEqual(await page.evaluate(() => mxdViewer.hovered()), param, 'pointing highlights it');
    await page.mouse.click(ox + sx, oy + sy);
    assert.strictEqual(await inspectorValue(page, 'name'), param);
    assert.strictEqual(await inspectorValue(page, 'kind'), 'circle');
    const set = data.attributes[data.items[i][2]];
    assert.strictEqual(await inspectorValue(page, 'layer'), layerText(data, set.layer));
    assert.strictEqual(await inspectorValue(page, 'radius'), String(r));
    assert.deepStrictEqual(await page.evaluate(() => mxdViewer.selected()), [param]);
    // Clicking where nothing is clears it.
    await page.mouse.click(ox + 2, oy + 2);
    assert.deepStrictEqual(await page.evaluate(() => mxdViewer.selected()), []);
  },

  // The search finds a compound by name, selects it with its members, lists
  // them, and zooms to it.
  async find({ page, data, param }) {
    const i = data.items.findIndex((it) => it[1] === param);
    assert.ok(i >= 0 && data.items[i][0] === 5, param + ' is a compound in the page');
    const members = [];
    for (let k = i + 1; k < data.items.length && inside(data, k, i); ++k) members.push(nameOf(data, k));
    assert.ok(members.length > 0);
    const before = await view(page);
    await page.fill('#find-name', param);
    await page.press('#find-name', 'Enter');
    await waitForFrames(page);
    assert.deepStrictEqual(await page.evaluate(() => mxdViewer.selected()), [param, ...members]);
    assert.strictEqual(await inspectorValue(page, 'name'), param);
    assert.strictEqual(await inspectorValue(page, 'kind'), 'compound (' + data.items[i][4] + ')');
    const listed = await page.$$eval('#members li button', (bs) => bs.map((b) => b.textContent));
    const direct = [];
    for (let k = i + 1; k < data.items.length && inside(data, k, i); ++k) if (data.items[k][3] === i) direct.push(nameOf(data, k));
    assert.deepStrictEqual(listed, direct);
    const after = await view(page);
    assert.ok(after.scale > before.scale, 'zoomed in to it');
    // Pointing at a member highlights the compound as a whole.
    const line = data.items.findIndex((it, k) => it[0] === 0 && inside(data, k, i));
    if (line >= 0) {
      const it = data.items[line];
      const [sx, sy] = toScreen(after, (it[4] + it[7]) / 2, (it[5] + it[8]) / 2);
      const [ox, oy] = await canvasOrigin(page);
      await page.mouse.move(ox + sx, oy + sy);
      assert.strictEqual(await page.evaluate(() => mxdViewer.hovered()), param);
    }
    // A member shown from the list names its compound.
    await page.click('#members li button >> nth=0');
    assert.strictEqual(await inspectorValue(page, 'compound'), param);
    assert.strictEqual(await page.textContent('#find-status'), '1 item');
    // The name of a hole group, which is no item, finds its holes.
    const hole = data.items.find((it) => it[1] !== null && /^wx\d+_Hole_\d+$/.test(it[1]));
    if (hole) {
      const record = hole[1].match(/^wx\d+/)[0];
      const holes = data.items.filter((it) => it[1] !== null && it[1].startsWith(record + '_Hole_')).map((it) => it[1]);
      await page.fill('#find-name', record);
      await page.press('#find-name', 'Enter');
      assert.strictEqual(await page.textContent('#find-status'), holes.length + (holes.length === 1 ? ' item' : ' items'));
      assert.deepStrictEqual(sorted(await page.evaluate(() => mxdViewer.selected())), sorted(holes));
    }
    // A search that finds nothing leaves nothing of the last one highlighted.
    await page.fill('#find-name', 'no such item');
    await page.press('#find-name', 'Enter');
    assert.strictEqual(await page.textContent('#find-status'), 'not found');
    assert.deepStrictEqual(await page.evaluate(() => mxdViewer.selected()), []);
    assert.strictEqual(await page.evaluate(() => mxdViewer.inspected()), null);
    assert.strictEqual(await page.isHidden('#find-panel'), true);
  },

  // The wheel zooms about the pointer, fit and f bring the first view back.
  async zoom({ page }) {
    const start = await view(page);
    const [ox, oy] = await canvasOrigin(page);
    const sx = 300, sy = 200;
    const world = [start.x0 + sx / start.scale, start.y1 - sy / start.scale];
    await page.mouse.move(ox + sx, oy + sy);
    await page.mouse.wheel(0, -300);
    await waitForFrames(page);
    const zoomed = await view(page);
    assert.ok(zoomed.scale > start.scale * 1.5, 'the wheel zooms in');
    const [wx, wy] = toScreen(zoomed, world[0], world[1]);
    assert.ok(Math.abs(wx - sx) < 0.5 && Math.abs(wy - sy) < 0.5, 'about the pointer');
    await page.mouse.wheel(0, 300);
    await waitForFrames(page);
    assert.ok(Math.abs((await view(page)).scale / start.scale - 1) < 1e-9, 'and out again');
    // A drag pans.
    await page.mouse.move(ox + 500, oy + 400);
    await page.mouse.down();
    await page.mouse.move(ox + 560, oy + 430, { steps: 4 });
    await page.mouse.up();
    await waitForFrames(page);
    const panned = await view(page);
    assert.ok(Math.abs((start.x0 - panned.x0) * start.scale - 60) < 1 && Math.abs((panned.y1 - start.y1) * start.scale - 30) < 1, 'a drag pans');
    await page.click('#fit');
    await waitForFrames(page);
    assert.deepStrictEqual(await view(page), start, 'fit');
    await page.click('#zoom-in');
    await waitForFrames(page);
    assert.ok((await view(page)).scale > start.scale);
    await page.focus('#drawing');
    await page.keyboard.press('f');
    await waitForFrames(page);
    assert.deepStrictEqual(await view(page), start, 'f fits');
    // Whatever the zoom, the picture settles to a whole frame.
    await page.mouse.move(ox + sx, oy + sy);
    for (let k = 0; k < 5; ++k) await page.mouse.wheel(0, -120);
    await page.waitForTimeout(400);
    assert.ok((await view(page)).scale > start.scale * 2);
  },

  // What a drag draws (the last frame moved, the strips it uncovers drawn)
  // is what a whole frame at the same view draws, and that is the first
  // frame moved: dashes stay where they are on the drawing.
  async pan({ page, param }) {
    const [ox, oy] = await canvasOrigin(page);
    await page.mouse.move(ox + 400, oy + 300);
    for (let k = 0; k < 3; ++k) await page.mouse.wheel(0, -Number(param || 400));
    await page.waitForTimeout(400);  // the zoom rests, a whole frame is drawn
    await page.evaluate(() => {
      const c = document.getElementById('drawing');
      mxdViewer.drawFrame();
      window.__first = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    });
    await page.mouse.move(ox + 600, oy + 400);
    await page.mouse.down();
    for (const [x, y] of [[630, 380], [580, 450], [700, 470], [690, 437]]) {
      await page.mouse.move(ox + x, oy + y, { steps: 3 });
      await waitForFrames(page);
    }
    await page.mouse.up();
    await waitForFrames(page);
    const differ = await page.evaluate(([dx, dy]) => {
      const c = document.getElementById('drawing');
      const g = c.getContext('2d');
      const W = c.width, H = c.height;
      const moved = g.getImageData(0, 0, W, H).data;
      mxdViewer.drawFrame();
      const whole = g.getImageData(0, 0, W, H).data;
      const far = (a, i, b, j) => Math.abs(a[i] - b[j]) + Math.abs(a[i + 1] - b[j + 1]) + Math.abs(a[i + 2] - b[j + 2]) > 96;
      let strips = 0, shifted = 0, overlap = 0;
      for (let y = 0; y < H; ++y)
        for (let x = 0; x < W; ++x) {
          const k = 4 * (y * W + x);
          if (far(whole, k, moved, k)) ++strips;
          const fx = x - dx, fy = y - dy;
          if (fx < 2 || fy < 2 || fx >= W - 2 || fy >= H - 2) continue;
          ++overlap;
          if (far(whole, k, __first, 4 * (fy * W + fx))) ++shifted;
        }
      return { strips: strips / (W * H), shifted: shifted / overlap };
    }, [90, 37]);
    assert.ok(differ.strips < 0.002, 'pixels where the moved frame differs from a whole one: ' + (100 * differ.strips).toFixed(3) + ' %');
    assert.ok(differ.shifted < 0.002, 'pixels where the first frame, moved, differs: ' + (100 * differ.shifted).toFixed(3) + ' %');
  },

  // The failed items by name, and the plug-in's messages, as the summary.
  async failed({ page, data }) {
    await page.$eval('#failed-box', (d) => { d.open = true; });
    await page.$eval('#messages-box', (d) => { d.open = true; });
    const failed = await page.$$eval('#failed li', (lis) => lis.map((li) => li.textContent));
    assert.strictEqual(await page.textContent('#failed-summary'), 'Failed items (' + data.failed.length + ')');
    assert.strictEqual(failed.length, Math.min(data.failed.length, 10000) + (data.failed.length > 10000 ? 1 : 0));
    data.failed.slice(0, 10000).forEach((f, k) => {
      assert.ok(failed[k].startsWith(f[0] + ' ' + (f[1] === null ? '(unnamed)' : f[1])), failed[k]);
    });
    const messages = await page.$$eval('#messages li', (lis) => lis.map((li) => li.textContent));
    assert.deepStrictEqual(messages.slice(0, 10000),
      data.messages.slice(0, 10000).map((m) => m[0] + ': ' + m[1].replace(/[\r\n]+$/, '')));
  },

  // Texts from the file reach the page exactly as they are and run nothing.
  async hostile({ page, data }) {
    assert.strictEqual(await page.evaluate(() => window.injected), undefined, 'nothing injected ran');
    // The drawing's data, the open ends' (null without --contours) and the viewer.
    assert.strictEqual(await page.evaluate(() => document.querySelectorAll('script').length), 3);
    assert.strictEqual(await page.evaluate(() => document.querySelectorAll('img, b').length), 0, 'no markup from the file');
    assert.strictEqual(await page.textContent('#title'), data.input);
    assert.strictEqual(await page.title(), data.input + ' \u2013 WinMAX drawing');
    const names = await page.$$eval('#layers .name', (ns) => ns.map((x) => x.textContent));
    assert.deepStrictEqual(names, data.layers.map((l) => (l.number === undefined ? '(no layer)' : l.name)));
    for (let i = 0; i < data.items.length; ++i) {
      const name = data.items[i][1];
      await page.evaluate((n) => { document.getElementById('find-name').value = n; }, name);
      await page.press('#find-name', 'Enter');
      assert.strictEqual(await inspectorValue(page, 'name'), name, 'the name shows as it is');
      if (data.items[i][0] === 4) {
        assert.strictEqual(await inspectorValue(page, 'string'), data.items[i][4]);
        assert.strictEqual(await inspectorValue(page, 'font'), data.items[i][5]);
      }
    }
    await page.$eval('#failed-box', (d) => { d.open = true; });
    assert.deepStrictEqual(await page.$$eval('#failed li strong', (s) => s.map((x) => x.textContent)), data.failed.map((f) => f[1]));
    await page.$eval('#messages-box', (d) => { d.open = true; });
    assert.deepStrictEqual(await page.$$eval('#messages li', (lis) => lis.map((li) => li.lastChild.textContent)),
      data.messages.map((m) => m[1].replace(/[\r\n]+$/, '')));
    assert.strictEqual(await page.evaluate(() => window.injected), undefined, 'nothing injected ran');
  },

  // Keyboard alone: Tab reaches the controls and the drawing, keys zoom,
  // pan and fit, a layer checkbox toggles with Space, the search with Enter.
  async keyboard({ page, data }) {
    const start = await view(page);
    const focused = [];
    for (let k = 0; k < 12; ++k) {
      await page.keyboard.press('Tab');
      focused.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    for (const id of ['fit', 'zoom-in', 'zoom-out', 'find-name', 'drawing', 'layers-all']) assert.ok(focused.includes(id), id + ' in ' + focused);
    await page.focus('#drawing');
    await page.keyboard.press('+');
    await waitForFrames(page);
    assert.ok((await view(page)).scale > start.scale, '+ zooms in');
    await page.keyboard.press('ArrowRight');
    await waitForFrames(page);
    assert.ok((await view(page)).x0 > start.x0, 'arrows pan');
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    await waitForFrames(page);
    assert.ok((await view(page)).scale < start.scale, '- zooms out');
    await page.keyboard.press('f');
    await waitForFrames(page);
    assert.deepStrictEqual(await view(page), start);
    const l = data.layers.findIndex((x) => x.visible);
    await page.focus('#layers li:nth-child(' + (l + 1) + ') input');
    await page.keyboard.press('Space');
    assert.strictEqual(await page.locator('#layers li').nth(l).locator('input').isChecked(), false);
    const named = data.items.find((it) => it[1] !== null);
    await page.focus('#find-name');
    await page.keyboard.type(named[1]);
    await page.keyboard.press('Enter');
    assert.strictEqual(await inspectorValue(page, 'name'), named[1]);
  },

  // Two pointers moving apart zoom in about their middle.
  async pinch({ page }) {
    const start = await view(page);
    await page.evaluate(() => {
      const c = document.getElementById('drawing');
      const r = c.getBoundingClientRect();
      const at = (id, x, y, type) => c.dispatchEvent(new PointerEvent(type, {
        pointerId: id, pointerType: 'touch', clientX: r.left + x, clientY: r.top + y, bubbles: true, isPrimary: id === 1,
      }));
      at(1, 400, 400, 'pointerdown');
      at(2, 500, 400, 'pointerdown');
      at(1, 350, 400, 'pointermove');
      at(2, 550, 400, 'pointermove');
      at(1, 350, 400, 'pointerup');
      at(2, 550, 400, 'pointerup');
    });
    await waitForFrames(page);
    const v = await view(page);
    assert.ok(Math.abs(v.scale / start.scale - 2) < 1e-6, 'twice as far apart, twice the scale: ' + v.scale / start.scale);
  },
};

// ------------------------------------------------------------------ data

function nameOf(data, i) { return data.items[i][1] === null ? '(unnamed)' : data.items[i][1]; }

function layerIndexOf(data, i) {
  const set = data.attributes[data.items[i][2]];
  if (set.layer !== undefined) return set.layer;
  return data.layers.findIndex((l) => l.number === undefined);
}

// Items that a layer's checkbox hides: those on it, and everything inside
// a compound on it.
function hiddenWithLayer(data, l) {
  const hidden = new Array(data.items.length).fill(false);
  data.items.forEach((it, i) => { hidden[i] = layerIndexOf(data, i) === l || (it[3] >= 0 && hidden[it[3]]); });
  return hidden;
}

function inside(data, k, compound) {
  for (let p = data.items[k][3]; p >= 0; p = data.items[p][3]) if (p === compound) return true;
  return false;
}

// Screen rectangles, a little larger than the item's line work.
function screenRects(data, i, v) {
  const it = data.items[i];
  const pad = 4 + (data.styles[data.attributes[it[2]].style][1] * v.scale) / 2;
  const box = (xs, ys) => {
    const [ax, ay] = toScreen(v, Math.min(...xs), Math.max(...ys));
    const [bx, by] = toScreen(v, Math.max(...xs), Math.min(...ys));
    return [ax - pad, ay - pad, bx + pad, by + pad];
  };
  switch (it[0]) {
    case 0: return [box([it[4], it[7]], [it[5], it[8]])];
    case 1: case 2: return [box([it[4] - it[7], it[4] + it[7]], [it[5] - it[7], it[5] + it[7]])];
    case 3: {
      const xs = [], ys = [];
      for (let k = 4; k + 2 < it.length; k += 3) { xs.push(it[k]); ys.push(it[k + 1]); }
      return [box(xs, ys)];
    }
    case 4: {
      // Generous: the font may be wider than the estimate.
      const [h, w, ox, oy, ux, uy, vx, vy] = [it[6], it[7], it[8], it[9], it[11], it[12], it[13], it[14]];
      const L = Math.max(w, 1.5 * 0.6 * h * it[4].length) + h;
      const xs = [], ys = [];
      for (const a of [-h, L]) for (const b of [-0.5 * h, 1.5 * h]) { xs.push(ox + a * ux + b * vx); ys.push(oy + a * uy + b * vy); }
      return [box(xs, ys)];
    }
  }
  return [];
}

function segmentDistance(px, py, x0, y0, x1, y1) {
  const dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.max(0, Math.min(1, ((px - x0) * dx + (py - y0) * dy) / len2)) : 0;
  return Math.hypot(px - x0 - t * dx, py - y0 - t * dy);
}

// How near the nearest other item's line work is (arcs taken as circles).
function nearestOther(data, self, x, y) {
  let d = Infinity;
  data.items.forEach((it, i) => {
    if (i === self) return;
    switch (it[0]) {
      case 0: d = Math.min(d, segmentDistance(x, y, it[4], it[5], it[7], it[8])); break;
      case 1: case 2: d = Math.min(d, Math.abs(Math.hypot(x - it[4], y - it[5]) - it[7])); break;
      case 3: for (let k = 4; k + 5 < it.length; k += 3) d = Math.min(d, segmentDistance(x, y, it[k], it[k + 1], it[k + 3], it[k + 4])); break;
      case 4: d = Math.min(d, Math.hypot(x - it[8], y - it[9])); break;
    }
  });
  return d;
}

main().catch((e) => { console.error(e); process.exit(1); });
