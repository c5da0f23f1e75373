// The drawing viewer: reads the drawing's data from the page, draws it on a
// canvas and lets the reader pan, zoom, switch layers, inspect and find
// items. Every text from the file reaches the page through textContent.
//
// Speed: a uniform grid finds the items a frame must draw and the item
// under the pointer. A frame strokes each style's curves as one path in
// device pixels, with figures smaller than a pixel drawn as dots; a pan
// moves the last frame and draws only the strips it uncovers.
(function () {
  'use strict';

  const LINE = 0, CIRCLE = 1, ARC = 2, POLYLINE = 3, TEXT = 4, COMPOUND = 5;
  const TYPE_NAMES = ['line', 'circle', 'arc', 'polyline', 'text', 'compound'];
  const COLOUR_NAMES = ['black', 'red', 'yellow', 'green', 'cyan', 'blue', 'magenta', 'white'];
  const TEXT_REFERENCE_PX = 64;    // texts are measured at this size
  const PICK_TOLERANCE_PX = 5;
  const MIN_LINE_PX = 1;           // thinner strokes would fade out when zoomed away
  const MIN_DASH_PERIOD_PX = 8;    // a finer pattern cannot be told apart, and draws as a solid line
  const MIN_TEXT_PX = 1.5;         // smaller texts are not drawn
  const DOT_DASH_PER_WIDTH = 1e-3; // a zero dash, drawn with round caps as a dot
  const LIST_LIMIT = 10000;        // longest list put on the page at once
  const POINTS_LIMIT = 200;        // a polyline's points listed in the inspector
  const HOVER = 'rgba(255, 120, 0, 0.45)';
  const SELECTED = 'rgba(230, 90, 0, 0.95)';
  const INSPECTED = 'rgba(200, 0, 120, 0.95)';

  const $ = (id) => document.getElementById(id);

  function el(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  // A drawing number for people: as the file gave it, less the noise of
  // binary fractions (0.30000000000000004 shows as 0.3).
  function fmt(v) {
    if (typeof v !== 'number') return String(v);
    if (Number.isInteger(v)) return String(v);
    const r = Math.round(v * 1e6) / 1e6;
    return Math.abs(r - v) < 1e-9 * Math.max(1, Math.abs(v)) ? String(r) : String(v);
  }
  function degrees(rad) { return fmt(Math.round(rad * 180 / Math.PI * 1e4) / 1e4) + '\u00B0'; }
  function point(x, y, z) { return '(' + fmt(x) + ', ' + fmt(y) + (z ? ', ' + fmt(z) : '') + ')'; }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

  // ---------------------------------------------------------------- data

  const data = JSON.parse($('drawing-data').textContent);
  const items = data.items;
  const n = items.length;
  const attributeSets = data.attributes;
  const styles = data.styles;
  const layers = data.layers;

  const type = new Uint8Array(n);
  const parent = new Int32Array(n);
  const top = new Int32Array(n);        // the top-level item an item belongs to
  const chainOf = new Int32Array(n);    // the layers an item's visibility hangs on
  const box = new Float64Array(4 * n);  // min x, min y, max x, max y
  const textLength = new Float64Array(n);
  const children = new Map();           // compound -> its members, in order

  const chains = [];                    // each a list of layer indices, own layer last
  const chainByKey = new Map();
  // The chain of an item on layer `own` inside the chain `outer` (-1 for a
  // top-level item).
  function chainFor(outer, own) {
    const key = outer * 1024 + own;
    let id = chainByKey.get(key);
    if (id === undefined) {
      id = chains.length;
      chains.push(outer < 0 ? [own] : chains[outer].concat([own]));
      chainByKey.set(key, id);
    }
    return id;
  }

  function layerOf(i) {
    const a = attributeSets[items[i][2]];
    return a.layer === undefined ? noLayerIndex : a.layer;
  }
  // Items without a layer attribute share the layer that has no number.
  let noLayerIndex = -1;
  for (let l = 0; l < layers.length; ++l) if (layers[l].number === undefined) noLayerIndex = l;

  function grow(i, x, y) {
    const b = 4 * i;
    if (x < box[b]) box[b] = x;
    if (y < box[b + 1]) box[b + 1] = y;
    if (x > box[b + 2]) box[b + 2] = x;
    if (y > box[b + 3]) box[b + 3] = y;
  }

  // Texts are drawn in DejaVu Sans, bold where the font's name says so, at
  // the size that makes their capitals as high as the text's height, as CAD
  // programs take it and the other formats draw it: the top of H is measured
  // in the face the page gets.
  const CAP_HEIGHT_PER_EM = 1493 / 2048;  // DejaVu Sans's, as the writer's extent takes it
  const measure = document.createElement('canvas').getContext('2d');
  function isBold(name) { return /bold/i.test(String(name)); }
  function fontFor(name, px) {
    const family = String(name).replace(/['\\]/g, '');
    return (isBold(name) ? 'bold ' : '') + px + "px 'DejaVu Sans', " + (family ? "'" + family + "', sans-serif" : 'sans-serif');
  }
  const capHeights = new Map();  // by font name, in em
  function capHeightOf(name) {
    let cap = capHeights.get(name);
    if (cap === undefined) {
      measure.font = fontFor(name, TEXT_REFERENCE_PX);
      cap = measure.measureText('H').actualBoundingBoxAscent / TEXT_REFERENCE_PX;
      if (!(cap > 0)) cap = CAP_HEIGHT_PER_EM;  // no face to measure
      capHeights.set(name, cap);
    }
    return cap;
  }

  function textFrame(it) {
    // [4, name, set, parent, string, font, height, width, ox, oy, oz, ux, uy, vx, vy]
    return { s: it[4], font: it[5], h: it[6], em: it[6] / capHeightOf(it[5]), w: it[7], ox: it[8], oy: it[9], ux: it[11], uy: it[12], vx: it[13], vy: it[14] };
  }
  // The em of a text as the writer's extent takes it, so that the page's
  // extent and its boxes agree.
  function roughEm(t) { return t.h / CAP_HEIGHT_PER_EM; }

  // An estimate until the text is measured on the canvas, as the writer's
  // extent takes it: 0.6 em a character, from a quarter em below the
  // baseline to the capitals' height above it.
  function estimatedLength(t) { return t.w > 0 ? t.w : 0.6 * roughEm(t) * t.s.length; }

  for (let i = 0; i < n; ++i) {
    const it = items[i];
    type[i] = it[0];
    parent[i] = it[3];
    top[i] = parent[i] < 0 ? i : top[parent[i]];
    if (parent[i] >= 0) {
      let list = children.get(parent[i]);
      if (!list) children.set(parent[i], (list = []));
      list.push(i);
    }
    const own = layerOf(i);
    chainOf[i] = chainFor(parent[i] < 0 ? -1 : chainOf[parent[i]], own);
    const b = 4 * i;
    box[b] = box[b + 1] = Infinity;
    box[b + 2] = box[b + 3] = -Infinity;
    switch (type[i]) {
      case LINE: grow(i, it[4], it[5]); grow(i, it[7], it[8]); break;
      case CIRCLE: grow(i, it[4] - it[7], it[5] - it[7]); grow(i, it[4] + it[7], it[5] + it[7]); break;
      case ARC: {
        const cx = it[4], cy = it[5], r = it[7], a0 = it[8], sweep = it[10];
        grow(i, cx + r * Math.cos(a0), cy + r * Math.sin(a0));
        grow(i, cx + r * Math.cos(a0 + sweep), cy + r * Math.sin(a0 + sweep));
        const quarter = Math.PI / 2;
        const first = Math.ceil(a0 / quarter);
        for (let k = 0; k < 5 && (first + k) * quarter <= a0 + sweep; ++k)
          grow(i, cx + r * Math.cos((first + k) * quarter), cy + r * Math.sin((first + k) * quarter));
        break;
      }
      case POLYLINE: for (let k = 4; k + 1 < it.length; k += 3) grow(i, it[k], it[k + 1]); break;
      case TEXT: {
        const t = textFrame(it);
        textLength[i] = estimatedLength(t);
        for (const along of [0, textLength[i]])
          for (const up of [-0.25 * roughEm(t), t.h]) grow(i, t.ox + along * t.ux + up * t.vx, t.oy + along * t.uy + up * t.vy);
        break;
      }
    }
  }
  // Compounds span their members; members come after their compound.
  for (let i = n - 1; i >= 0; --i) {
    const p = parent[i];
    if (p >= 0 && box[4 * i] <= box[4 * i + 2]) { grow(p, box[4 * i], box[4 * i + 1]); grow(p, box[4 * i + 2], box[4 * i + 3]); }
  }

  // Of every item in the page, shown or not: null when there is none.
  function boundsOf(test) {
    const b = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 0; i < n; ++i) {
      if (type[i] === COMPOUND || !test(i) || !(box[4 * i] <= box[4 * i + 2])) continue;
      b[0] = Math.min(b[0], box[4 * i]); b[1] = Math.min(b[1], box[4 * i + 1]);
      b[2] = Math.max(b[2], box[4 * i + 2]); b[3] = Math.max(b[3], box[4 * i + 3]);
    }
    return b[0] <= b[2] ? b : null;
  }
  const extent = boundsOf(() => true);
  const layerOn = layers.map((l) => l.visible);
  const chainOn = new Uint8Array(chains.length);
  function updateChains() {
    for (let c = 0; c < chains.length; ++c) chainOn[c] = chains[c].every((l) => l < 0 || layerOn[l]) ? 1 : 0;
  }
  updateChains();
  function shown(i) { return chainOn[chainOf[i]] === 1; }

  // ---------------------------------------------------------------- geometry

  // The line work of each item in flat arrays, read on every frame:
  //   line x1 y1 x2 y2, circle cx cy r, arc cx cy r start sweep,
  //   polyline x y x y ...; texts and compounds have none.
  const styleOf = new Int32Array(n);
  const geoStart = new Int32Array(n + 1);
  let geoSize = 0;
  for (let i = 0; i < n; ++i) {
    styleOf[i] = attributeSets[items[i][2]].style;
    geoStart[i] = geoSize;
    switch (type[i]) {
      case LINE: geoSize += 4; break;
      case CIRCLE: geoSize += 3; break;
      case ARC: geoSize += 5; break;
      case POLYLINE: geoSize += 2 * Math.floor((items[i].length - 4) / 3); break;
    }
  }
  geoStart[n] = geoSize;
  const geo = new Float64Array(geoSize);
  for (let i = 0; i < n; ++i) {
    const it = items[i];
    let g = geoStart[i];
    switch (type[i]) {
      case LINE: geo[g] = it[4]; geo[g + 1] = it[5]; geo[g + 2] = it[7]; geo[g + 3] = it[8]; break;
      case CIRCLE: geo[g] = it[4]; geo[g + 1] = it[5]; geo[g + 2] = it[7]; break;
      case ARC: geo[g] = it[4]; geo[g + 1] = it[5]; geo[g + 2] = it[7]; geo[g + 3] = it[8]; geo[g + 4] = it[10]; break;
      case POLYLINE: for (let k = 4; k + 2 < it.length; k += 3) { geo[g++] = it[k]; geo[g++] = it[k + 1]; } break;
    }
  }
  let widest = 0;
  for (const s of styles) widest = Math.max(widest, s[1]);

  // ---------------------------------------------------------------- grid

  // A uniform grid of item lists over the extent, stored flat: cellStart[c]
  // to cellStart[c + 1] in cellItems. It finds the items under the pointer
  // and the items a frame must draw. Items whose box covers many cells are
  // kept apart and always taken.
  const ex0 = extent ? extent[0] : 0, ey0 = extent ? extent[1] : 0;
  const grid = (function buildGrid() {
    let numLeaves = 0;
    for (let i = 0; i < n; ++i) if (type[i] !== COMPOUND) ++numLeaves;
    const side = extent ? Math.max(1, Math.min(512, Math.ceil(Math.sqrt(numLeaves / 2)))) : 1;
    const cw = extent ? Math.max((extent[2] - extent[0]) / side, 1e-9) : 1;
    const ch = extent ? Math.max((extent[3] - extent[1]) / side, 1e-9) : 1;
    const cellOf = (v, v0, size) => Math.min(side - 1, Math.max(0, Math.floor((v - v0) / size)));
    const maxCells = 256;
    const counts = new Int32Array(side * side + 1);
    const big = [];
    const spans = new Int32Array(4 * n);
    const inGrid = new Uint8Array(n);
    for (let i = 0; i < n; ++i) {
      if (type[i] === COMPOUND) continue;
      const b = 4 * i;
      const x0 = cellOf(box[b], ex0, cw), y0 = cellOf(box[b + 1], ey0, ch);
      const x1 = cellOf(box[b + 2], ex0, cw), y1 = cellOf(box[b + 3], ey0, ch);
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > maxCells) { big.push(i); continue; }
      spans[b] = x0; spans[b + 1] = y0; spans[b + 2] = x1; spans[b + 3] = y1;
      inGrid[i] = 1;
      for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) ++counts[y * side + x + 1];
    }
    for (let c = 1; c <= side * side; ++c) counts[c] += counts[c - 1];
    const cellStart = counts;
    const fill = counts.slice(0, side * side);
    const cellItems = new Int32Array(cellStart[side * side]);
    for (let i = 0; i < n; ++i) {
      if (!inGrid[i]) continue;
      const b = 4 * i;
      for (let y = spans[b + 1]; y <= spans[b + 3]; ++y)
        for (let x = spans[b]; x <= spans[b + 2]; ++x) cellItems[fill[y * side + x]++] = i;
    }
    return { side, cw, ch, cellOf, cellStart, cellItems, big };
  })();

  // Calls take(i) once for every leaf item whose cells meet the world
  // rectangle; a rectangle over most of the grid walks the items in order.
  const stamp = new Uint32Array(n);
  let stampId = 0;
  function eachItemNear(wx0, wy0, wx1, wy1, take) {
    const g = grid;
    const x0 = g.cellOf(wx0, ex0, g.cw), x1 = g.cellOf(wx1, ex0, g.cw);
    const y0 = g.cellOf(wy0, ey0, g.ch), y1 = g.cellOf(wy1, ey0, g.ch);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) * 3 > g.side * g.side) {
      for (let i = 0; i < n; ++i) if (type[i] !== COMPOUND) take(i);
      return;
    }
    if (++stampId === 0xFFFFFFFF) { stamp.fill(0); stampId = 1; }
    for (let y = y0; y <= y1; ++y)
      for (let x = x0; x <= x1; ++x) {
        const c = y * g.side + x;
        for (let k = g.cellStart[c]; k < g.cellStart[c + 1]; ++k) {
          const i = g.cellItems[k];
          if (stamp[i] !== stampId) { stamp[i] = stampId; take(i); }
        }
      }
    for (const i of g.big) take(i);
  }

  function segmentDistance(px, py, x0, y0, x1, y1) {
    const dx = x1 - x0, dy = y1 - y0;
    const len2 = dx * dx + dy * dy;
    let t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
    t = Math.max(0, Math.min(1, t));
    return Math.hypot(px - (x0 + t * dx), py - (y0 + t * dy));
  }

  // Local coordinates of a point in a text's frame: along the baseline and
  // up from it.
  function textLocal(t, px, py) {
    const det = t.ux * t.vy - t.uy * t.vx;
    const dx = px - t.ox, dy = py - t.oy;
    if (Math.abs(det) < 1e-12) return [dx * t.ux + dy * t.uy, -dx * t.uy + dy * t.ux];
    return [(dx * t.vy - dy * t.vx) / det, (t.ux * dy - t.uy * dx) / det];
  }

  // How far a point is from an item's line work (0 inside a text's box).
  function distanceTo(i, px, py) {
    const g = geoStart[i];
    switch (type[i]) {
      case LINE: return segmentDistance(px, py, geo[g], geo[g + 1], geo[g + 2], geo[g + 3]);
      case CIRCLE: return Math.abs(Math.hypot(px - geo[g], py - geo[g + 1]) - geo[g + 2]);
      case ARC: {
        const cx = geo[g], cy = geo[g + 1], r = geo[g + 2], a0 = geo[g + 3], sweep = geo[g + 4];
        let a = Math.atan2(py - cy, px - cx) - a0;
        a -= 2 * Math.PI * Math.floor(a / (2 * Math.PI));
        if (a <= sweep) return Math.abs(Math.hypot(px - cx, py - cy) - r);
        return Math.min(Math.hypot(px - cx - r * Math.cos(a0), py - cy - r * Math.sin(a0)),
          Math.hypot(px - cx - r * Math.cos(a0 + sweep), py - cy - r * Math.sin(a0 + sweep)));
      }
      case POLYLINE: {
        let d = Infinity;
        for (let k = g; k + 3 < geoStart[i + 1]; k += 2) d = Math.min(d, segmentDistance(px, py, geo[k], geo[k + 1], geo[k + 2], geo[k + 3]));
        return d;
      }
      case TEXT: {
        const t = textFrame(items[i]);
        const [a, b] = textLocal(t, px, py);
        const ca = Math.max(0, Math.min(textLength[i], a)), cb = Math.max(-0.25 * roughEm(t), Math.min(t.h, b));
        return Math.hypot((a - ca) * t.ux + (b - cb) * t.vx, (a - ca) * t.uy + (b - cb) * t.vy);
      }
    }
    return Infinity;
  }

  // The shown leaf item nearest to a world point within `tolerance`; else
  // the smallest shown circle around the point, so that a click inside a
  // hole picks the hole.
  function pick(px, py, tolerance) {
    if (!extent) return -1;
    let best = -1, bestDistance = Infinity, inside = -1, insideRadius = Infinity;
    eachItemNear(px - tolerance, py - tolerance, px + tolerance, py + tolerance, (i) => {
      if (!shown(i)) return;
      const b = 4 * i;
      if (px < box[b] - tolerance || px > box[b + 2] + tolerance || py < box[b + 1] - tolerance || py > box[b + 3] + tolerance) return;
      const d = distanceTo(i, px, py);
      if (d <= tolerance && d <= bestDistance) { best = i; bestDistance = d; }
      const g = geoStart[i];
      if (type[i] === CIRCLE && geo[g + 2] < insideRadius && Math.hypot(px - geo[g], py - geo[g + 1]) < geo[g + 2]) {
        inside = i; insideRadius = geo[g + 2];
      }
    });
    return best >= 0 ? best : inside;
  }

  // ---------------------------------------------------------------- view

  const canvas = $('drawing'), overlay = $('overlay');
  const ctx = canvas.getContext('2d', { alpha: false });
  const octx = overlay.getContext('2d');
  // scale: CSS pixels per drawing unit; x0, y1: the world point at the top left.
  const view = { scale: 1, x0: 0, y1: 0, width: 1, height: 1, dpr: 1 };

  function toScreen(x, y) { return [(x - view.x0) * view.scale, (view.y1 - y) * view.scale]; }
  function toWorld(sx, sy) { return [view.x0 + sx / view.scale, view.y1 - sy / view.scale]; }

  function resize() {
    const rect = canvas.getBoundingClientRect();
    const [cx, cy] = toWorld(view.width / 2, view.height / 2);
    view.width = Math.max(1, rect.width);
    view.height = Math.max(1, rect.height);
    view.dpr = window.devicePixelRatio || 1;
    for (const c of [canvas, overlay]) {
      c.width = Math.max(1, Math.round(view.width * view.dpr));
      c.height = Math.max(1, Math.round(view.height * view.dpr));
    }
    return [cx, cy];
  }

  function centreOn(cx, cy) {
    view.x0 = cx - view.width / 2 / view.scale;
    view.y1 = cy + view.height / 2 / view.scale;
  }

  let fitScale = 1;
  function fitTo(b) {
    const w = b[2] - b[0], h = b[3] - b[1];
    const margin = Math.max(0.05 * Math.max(w, h), 1);  // as the SVG's view box
    view.scale = Math.min(view.width / (w + 2 * margin), view.height / (h + 2 * margin));
    if (!(view.scale > 0) || !isFinite(view.scale)) view.scale = 1;
    centreOn((b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
  }
  // The items shown, else the whole drawing.
  function fit() {
    fitTo(boundsOf(shown) || extent || [-1, -1, 1, 1]);
    fitScale = view.scale;
    requestDraw(true);
  }

  function zoomAbout(factor, sx, sy) {
    const [wx, wy] = toWorld(sx, sy);
    const scale = Math.min(fitScale * 1e6, Math.max(fitScale / 100, view.scale * factor));
    view.scale = scale;
    view.x0 = wx - sx / scale;
    view.y1 = wy + sy / scale;
    zooming = true;
    requestDraw(true);
  }

  // Pans by whole device pixels, so that the last frame can be moved and
  // only the strips it uncovers drawn.
  // The fractions left over are kept for the next pan.
  const shift = { x: 0, y: 0 }, fraction = { x: 0, y: 0 };
  function panBy(dx, dy) {
    const wantX = dx * view.dpr + fraction.x, wantY = dy * view.dpr + fraction.y;
    const px = Math.round(wantX), py = Math.round(wantY);
    fraction.x = wantX - px;
    fraction.y = wantY - py;
    if (px === 0 && py === 0) return;
    const s = view.scale * view.dpr;
    view.x0 -= px / s;
    view.y1 += py / s;
    shift.x += px;
    shift.y += py;
    requestDraw(false);
  }

  // ---------------------------------------------------------------- drawing

  // Dashes in device pixels from the style's drawing units, as the SVG has
  // them; none when the pattern is too fine to see.
  function dashesOf(style, s) {
    const dashes = style[2];
    if (dashes.length === 0) return [];
    let period = 0;
    for (const d of dashes) period += d;
    if (period * s < MIN_DASH_PERIOD_PX * view.dpr) return [];
    return dashes.map((d, k) => (k % 2 === 0 && d === 0 ? style[1] * DOT_DASH_PER_WIDTH * s : d * s));
  }

  // Far outside the canvas, single-precision paths lose their way; lines are
  // cut to this much around it.
  const FAR_PX = 1e5;
  // The part of a segment inside [lo, hi] on both axes, as the fractions
  // t0 <= t1 along it; null when none is.
  function clipSegment(x0, y0, x1, y1, lox, loy, hix, hiy) {
    let t0 = 0, t1 = 1;
    const dx = x1 - x0, dy = y1 - y0;
    for (const [p, q] of [[-dx, x0 - lox], [dx, hix - x0], [-dy, y0 - loy], [dy, hiy - y0]]) {
      if (p === 0) { if (q < 0) return null; continue; }
      const r = q / p;
      if (p < 0) { if (r > t1) return null; if (r > t0) t0 = r; } else { if (r < t0) return null; if (r < t1) t1 = r; }
    }
    return [t0, t1];
  }

  // Adds an item's line work in device pixels to a path or context. With
  // `coarse`, figures smaller than a pixel become a one-pixel dot: the same
  // picture at a fraction of the cost. With `margin`, a line is cut to the
  // canvas and that much around it, so that only what shows is stroked and
  // dashed; the result is then how far along the line the cut part starts,
  // the dash offset that keeps its pattern where it was.
  function trace(p, i, coarse, margin) {
    const s = view.scale * view.dpr, x0 = view.x0, y1 = view.y1;
    const g = geoStart[i];
    switch (type[i]) {
      case LINE: {
        let ax = (geo[g] - x0) * s, ay = (y1 - geo[g + 1]) * s, bx = (geo[g + 2] - x0) * s, by = (y1 - geo[g + 3]) * s;
        if (coarse && Math.abs(bx - ax) + Math.abs(by - ay) < 1) { p.moveTo(ax, ay); p.lineTo(ax + 1, ay); break; }
        const far = Math.max(Math.abs(ax), Math.abs(ay), Math.abs(bx), Math.abs(by)) > FAR_PX;
        if (margin !== undefined || far) {
          const lo = margin === undefined ? -FAR_PX / 10 : -margin;
          const hix = margin === undefined ? FAR_PX / 10 : canvas.width + margin;
          const hiy = margin === undefined ? FAR_PX / 10 : canvas.height + margin;
          const t = clipSegment(ax, ay, bx, by, lo, lo, hix, hiy);
          if (!t) return 0;
          const dx = bx - ax, dy = by - ay;
          p.moveTo(ax + t[0] * dx, ay + t[0] * dy);
          p.lineTo(ax + t[1] * dx, ay + t[1] * dy);
          return t[0] * Math.hypot(dx, dy);
        }
        p.moveTo(ax, ay);
        p.lineTo(bx, by);
        break;
      }
      case CIRCLE: {
        const cx = (geo[g] - x0) * s, cy = (y1 - geo[g + 1]) * s, r = geo[g + 2] * s;
        if (coarse && r < 0.7) { p.moveTo(cx, cy); p.lineTo(cx + 1, cy); break; }
        // Anticlockwise in the drawing, which is clockwise on the y-down screen.
        p.moveTo(cx + r, cy);
        p.arc(cx, cy, r, 0, -2 * Math.PI, true);
        break;
      }
      case ARC: {
        const cx = (geo[g] - x0) * s, cy = (y1 - geo[g + 1]) * s, r = geo[g + 2] * s, a0 = geo[g + 3], sweep = geo[g + 4];
        if (coarse && r < 0.7) { p.moveTo(cx, cy); p.lineTo(cx + 1, cy); break; }
        p.moveTo(cx + r * Math.cos(a0), cy - r * Math.sin(a0));
        p.arc(cx, cy, r, -a0, -(a0 + sweep), true);
        break;
      }
      case POLYLINE: {
        const b = 4 * i;
        if (coarse && (box[b + 2] - box[b]) * s + (box[b + 3] - box[b + 1]) * s < 1) {
          const ax = (geo[g] - x0) * s, ay = (y1 - geo[g + 1]) * s;
          p.moveTo(ax, ay); p.lineTo(ax + 1, ay);
          break;
        }
        p.moveTo((geo[g] - x0) * s, (y1 - geo[g + 1]) * s);
        for (let k = g + 2; k + 1 < geoStart[i + 1]; k += 2) p.lineTo((geo[k] - x0) * s, (y1 - geo[k + 1]) * s);
        break;
      }
    }
  }

  // A text's font size on the device, in quarter pixels, so that texts of
  // one height share a font and glyphs come from the font cache unscaled.
  function textPx(i) {
    const em = items[i][6] / capHeightOf(items[i][5]);
    return Math.max(0.25, Math.round(em * view.scale * view.dpr * 4) / 4);
  }

  // Puts a text's own frame on the context, whose font is set at textPx:
  // the glyphs land on the text's baseline, stretched to its width when it
  // has one.
  function setTextTransform(c, i) {
    const t = textFrame(items[i]);
    const px = textPx(i);
    const s = view.scale * view.dpr;
    let sx = t.em * s / px;
    if (t.w > 0) {
      const natural = naturalWidth(i) * t.em / TEXT_REFERENCE_PX;
      if (natural > 0) sx *= t.w / natural;
    }
    const sy = t.em * s / px;
    c.setTransform(sx * t.ux, -sx * t.uy, -sy * t.vx, sy * t.vy, (t.ox - view.x0) * s, (view.y1 - t.oy) * s);
  }

  // The natural length of each text at the reference size, measured once.
  const measured = new Float64Array(n).fill(NaN);
  function naturalWidth(i) {
    if (isNaN(measured[i])) {
      const f = fontFor(items[i][5], TEXT_REFERENCE_PX);
      if (measure.font !== f) measure.font = f;
      measured[i] = measure.measureText(items[i][4]).width;
    }
    return measured[i];
  }

  // ---------------------------------------------------------------- open ends

  // The ends of the open chains that the contour report found (mxdimport
  // --contours), each ringed, on a layer of their own: a small object of
  // its own in the page, null without a report.
  const openEnds = JSON.parse($('open-ends').textContent);
  const OPEN_END_PX = 7;
  const OPEN_END_COLOUR = '#E4002B';
  let openEndsOn = true;

  function renderOpenEnds(s, wx0, wy0, wx1, wy1) {
    if (!openEnds || !openEndsOn) return;
    const e = openEnds.ends, r = OPEN_END_PX * view.dpr, m = (r + 4 * view.dpr) / s;
    ctx.beginPath();
    for (let k = 0; k + 1 < e.length; k += 2) {
      const x = e[k], y = e[k + 1];
      if (x < wx0 - m || x > wx1 + m || y < wy0 - m || y > wy1 + m) continue;
      const sx = (x - view.x0) * s, sy = (view.y1 - y) * s;
      ctx.moveTo(sx + r, sy);
      ctx.arc(sx, sy, r, 0, 2 * Math.PI);
    }
    ctx.setLineDash([]);
    ctx.lineWidth = 4 * view.dpr;
    ctx.strokeStyle = '#FFFFFF';
    ctx.stroke();
    ctx.lineWidth = 2 * view.dpr;
    ctx.strokeStyle = OPEN_END_COLOUR;
    ctx.stroke();
  }

  function fillOpenEnds() {
    if (!openEnds) return;
    $('open-ends-toggle').hidden = false;
    $('open-ends-count').textContent = String(openEnds.ends.length / 2);
    $('open-ends-on').addEventListener('change', (e) => { openEndsOn = e.target.checked; requestDraw(true); });
  }

  const byStyle = styles.map(() => []);
  const textsInView = [];

  // Draws what lies in a rectangle of device pixels (the whole canvas when
  // none is given).
  function render(rect) {
    const W = canvas.width, H = canvas.height;
    const [rx, ry, rw, rh] = rect || [0, 0, W, H];
    const s = view.scale * view.dpr;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (rect) { ctx.beginPath(); ctx.rect(rx, ry, rw, rh); ctx.clip(); }
    ctx.fillStyle = '#FFFFFF';
    ctx.fillRect(rx, ry, rw, rh);
    if (extent) {
      const margin = widest / 2 + 2 * view.dpr / s;
      const wx0 = view.x0 + rx / s - margin, wx1 = view.x0 + (rx + rw) / s + margin;
      const wy1 = view.y1 - ry / s + margin, wy0 = view.y1 - (ry + rh) / s - margin;
      for (const list of byStyle) list.length = 0;
      textsInView.length = 0;
      eachItemNear(wx0, wy0, wx1, wy1, (i) => {
        if (!chainOn[chainOf[i]]) return;
        const b = 4 * i;
        if (box[b] > wx1 || box[b + 2] < wx0 || box[b + 1] > wy1 || box[b + 3] < wy0) return;
        if (type[i] === TEXT) textsInView.push(i); else byStyle[styleOf[i]].push(i);
      });
      renderCurves(s);
      renderTexts(s);
      renderOpenEnds(s, wx0, wy0, wx1, wy1);
    }
    ctx.restore();
  }

  // Each style's curves. Solid lines of at most a device pixel draw as
  // hairlines, all in one path. Wider or dashed ones go one figure at a
  // time: the rasterizer fills one wide outline of thousands of overlapping
  // figures far more slowly than the same figures apart, and dashes only
  // the visible part of a line that is a path of its own.
  function renderCurves(s) {
    for (let k = 0; k < styles.length; ++k) {
      const list = byStyle[k];
      if (list.length === 0) continue;
      const style = styles[k];
      const width = Math.max(style[1] * s, MIN_LINE_PX * view.dpr);
      const dashes = dashesOf(style, s);
      // Round ends show only on wide lines, and make the dots of the chain
      // fonts; thin lines draw faster without them.
      const round = width >= 2 || dashes.some((d, j) => j % 2 === 0 && d < width);
      ctx.lineCap = round ? 'round' : 'butt';
      ctx.lineJoin = round ? 'round' : 'miter';
      ctx.lineWidth = width;
      ctx.strokeStyle = style[0];
      ctx.setLineDash(dashes);
      const margin = width + 2;
      if (width <= 1 && dashes.length === 0) {
        ctx.beginPath();
        for (const i of list) trace(ctx, i, true, margin);
        ctx.stroke();
      } else {
        for (const i of list) {
          ctx.beginPath();
          const along = trace(ctx, i, true, margin);
          if (dashes.length) ctx.lineDashOffset = along || 0;
          ctx.stroke();
        }
      }
    }
    ctx.lineDashOffset = 0;
    ctx.setLineDash([]);
  }

  // Texts big enough to read are drawn with their font; smaller ones as a
  // thin line through where their characters would be, as they are too
  // small to read and costly to lay out.
  const GREEK_PX = 4;
  function renderTexts(s) {
    const byFont = new Map(), greek = new Map();
    for (const i of textsInView) {
      const it = items[i];
      const px = it[6] * view.scale;
      if (px < MIN_TEXT_PX) continue;
      const map = px < GREEK_PX ? greek : byFont;
      const key = px < GREEK_PX ? styles[styleOf[i]][0] : fontFor(it[5], textPx(i));
      const list = map.get(key);
      if (list) list.push(i); else map.set(key, [i]);
    }
    ctx.textBaseline = 'alphabetic';
    ctx.textAlign = 'left';
    for (const [font, list] of byFont) {
      ctx.font = font;
      for (const i of list) {
        ctx.fillStyle = styles[styleOf[i]][0];
        setTextTransform(ctx, i);
        ctx.fillText(items[i][4], 0, 0);
      }
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.lineWidth = view.dpr;
    ctx.lineCap = 'butt';
    ctx.globalAlpha = 0.6;
    for (const [colour, list] of greek) {
      ctx.strokeStyle = colour;
      ctx.beginPath();
      for (const i of list) {
        const t = textFrame(items[i]);
        const L = textLength[i], up = 0.35 * t.h;
        ctx.moveTo((t.ox + up * t.vx - view.x0) * s, (view.y1 - (t.oy + up * t.vy)) * s);
        ctx.lineTo((t.ox + L * t.ux + up * t.vx - view.x0) * s, (view.y1 - (t.oy + L * t.uy + up * t.vy)) * s);
      }
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
  }

  // The last whole frame, kept to stand in while a zoom goes on when whole
  // frames are slow: it is shown scaled, and the drawing is drawn again
  // once the zoom rests.
  const snapshot = document.createElement('canvas');
  const snapshotView = { x0: 0, y1: 0, scale: 0 };
  const SLOW_FRAME_MS = 30;
  const SETTLE_MS = 150;
  let settleTimer = 0;

  function keepSnapshot() {
    snapshot.width = canvas.width;
    snapshot.height = canvas.height;
    snapshot.getContext('2d').drawImage(canvas, 0, 0);
    snapshotView.x0 = view.x0;
    snapshotView.y1 = view.y1;
    snapshotView.scale = view.scale;
  }

  function showSnapshot() {
    const k = view.scale / snapshotView.scale;
    const d = view.dpr;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#FFFFFF';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.imageSmoothingEnabled = true;
    ctx.setTransform(k, 0, 0, k, (snapshotView.x0 - view.x0) * view.scale * d, (view.y1 - snapshotView.y1) * view.scale * d);
    ctx.drawImage(snapshot, 0, 0);
    ctx.restore();
  }

  // One frame: the whole drawing again (or, during a zoom when that is
  // slow, the last whole frame scaled), or the last frame moved by the
  // pending pan with the strips it uncovers drawn.
  let lastFrameMs = 0, lastFullMs = 0;
  let fullPending = true, zooming = false;
  function frame() {
    const t0 = performance.now();
    const W = canvas.width, H = canvas.height;
    const dx = shift.x, dy = shift.y;
    shift.x = shift.y = 0;
    if (zooming && lastFullMs > SLOW_FRAME_MS && snapshotView.scale > 0) {
      showSnapshot();
      clearTimeout(settleTimer);
      settleTimer = setTimeout(() => { zooming = false; requestDraw(true); }, SETTLE_MS);
    } else if (fullPending || zooming || Math.abs(dx) >= W || Math.abs(dy) >= H) {
      fullPending = false;
      zooming = false;
      render(null);
      lastFullMs = performance.now() - t0;
      keepSnapshot();
    } else if (dx !== 0 || dy !== 0) {
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(canvas, dx, dy);
      ctx.restore();
      if (dx > 0) render([0, 0, dx, H]); else if (dx < 0) render([W + dx, 0, -dx, H]);
      if (dy > 0) render([0, 0, W, dy]); else if (dy < 0) render([0, H + dy, W, -dy]);
    }
    drawOverlay();
    lastFrameMs = performance.now() - t0;
    updatePointer();
  }

  let drawPending = false;
  function requestDraw(full) {
    if (full) fullPending = true;
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => { drawPending = false; frame(); });
  }

  // ---------------------------------------------------------------- highlight

  let hovered = -1;           // a top-level item
  let selected = [];          // top-level or member items, each highlighted whole
  let inspected = -1;         // the item whose attributes are shown

  function withMembers(i, out) {
    out.push(i);
    const list = children.get(i);
    if (list) for (const m of list) withMembers(m, out);
    return out;
  }

  function strokeHighlight(list, colour, extraPx) {
    const s = view.scale * view.dpr;
    octx.strokeStyle = colour;
    octx.fillStyle = colour;
    octx.lineCap = 'round';
    octx.lineJoin = 'round';
    for (const i of list) {
      if (type[i] === COMPOUND || !shown(i)) continue;
      if (type[i] === TEXT) {
        const it = items[i];
        octx.font = fontFor(it[5], textPx(i));
        setTextTransform(octx, i);
        octx.fillText(it[4], 0, 0);
        const t = textFrame(it);
        octx.setTransform(s, 0, 0, -s, (t.ox - view.x0) * s, (view.y1 - t.oy) * s);
        octx.lineWidth = extraPx * view.dpr / s / 2;
        octx.beginPath();
        const L = textLength[i], lo = -0.25 * roughEm(t), hi = t.h;
        octx.moveTo(lo * t.vx, lo * t.vy);
        octx.lineTo(L * t.ux + lo * t.vx, L * t.uy + lo * t.vy);
        octx.lineTo(L * t.ux + hi * t.vx, L * t.uy + hi * t.vy);
        octx.lineTo(hi * t.vx, hi * t.vy);
        octx.closePath();
        octx.stroke();
        octx.setTransform(1, 0, 0, 1, 0, 0);
        continue;
      }
      const style = styles[styleOf[i]];
      octx.lineWidth = Math.max(style[1] * s, MIN_LINE_PX * view.dpr) + extraPx * view.dpr;
      octx.beginPath();
      trace(octx, i, false);
      octx.stroke();
    }
  }

  function drawOverlay() {
    octx.setTransform(1, 0, 0, 1, 0, 0);
    octx.clearRect(0, 0, overlay.width, overlay.height);
    if (hovered >= 0) strokeHighlight(withMembers(hovered, []), HOVER, 6);
    const all = [];
    for (const i of selected) withMembers(i, all);
    strokeHighlight(all, SELECTED, 2.5);
    if (inspected >= 0 && all.indexOf(inspected) < 0) strokeHighlight(withMembers(inspected, []), INSPECTED, 2.5);
  }

  let overlayPending = false;
  function requestOverlay() {
    if (overlayPending || drawPending) return;
    overlayPending = true;
    requestAnimationFrame(() => { overlayPending = false; drawOverlay(); });
  }

  // ---------------------------------------------------------------- inspector

  function nameOf(i) { return items[i][1] === null ? '(unnamed)' : items[i][1]; }
  function kindOf(i) { return type[i] === COMPOUND ? 'compound (' + items[i][4] + ')' : TYPE_NAMES[type[i]]; }
  function layerText(l) {
    if (l < 0 || l >= layers.length || layers[l].number === undefined) return '(no layer)';
    return layers[l].number + ' ' + layers[l].name;
  }

  function itemButton(i, label) {
    const b = el('button', label === undefined ? nameOf(i) : label, 'link');
    b.type = 'button';
    b.addEventListener('click', () => { inspect(i); select([i], false); });
    return b;
  }

  function attributeRows(i) {
    const it = items[i];
    const a = attributeSets[it[2]];
    const rows = [];
    const row = (term, value) => rows.push([term, value]);
    row('name', it[1] === null ? '(not set)' : it[1]);
    row('kind', kindOf(i));
    row('layer', a.layer === undefined ? '(not set)' : layerText(a.layer));
    row('visible', a.visible === undefined ? '(not set)' : a.visible ? 'yes' : 'no');
    if (a.colour === undefined) row('colour', '(not set)');
    else if (a.colour === null) row('colour', 'default');
    else {
      const dd = document.createDocumentFragment();
      const swatch = el('span', null, 'swatch');
      swatch.style.background = styles[a.style][0];
      dd.appendChild(swatch);
      dd.appendChild(document.createTextNode(a.colour + (COLOUR_NAMES[a.colour] ? ' (' + COLOUR_NAMES[a.colour] + ')' : '')));
      row('colour', dd);
    }
    if (a.font === undefined) row('curve font', '(not set)');
    else if (a.font === null) row('curve font', 'default');
    else {
      const f = data.fonts[a.font];
      row('curve font', f.name);
      row('segments', f.segments.length ? f.segments.map(fmt).join(', ') : '(none)');
    }
    row('line width', a.width === undefined ? '(not set)' : fmt(a.width));
    row('status', '0 (translated)');
    if (parent[i] >= 0) row('compound', itemButton(parent[i]));
    return rows;
  }

  function geometryRows(i) {
    const it = items[i];
    const rows = [];
    const row = (term, value) => rows.push([term, value]);
    switch (type[i]) {
      case LINE:
        row('start', point(it[4], it[5], it[6]));
        row('end', point(it[7], it[8], it[9]));
        row('length', fmt(Math.hypot(it[7] - it[4], it[8] - it[5], it[9] - it[6])));
        break;
      case CIRCLE:
        row('centre', point(it[4], it[5], it[6]));
        row('radius', fmt(it[7]));
        row('diameter', fmt(2 * it[7]));
        break;
      case ARC:
        row('centre', point(it[4], it[5], it[6]));
        row('radius', fmt(it[7]));
        row('start angle', degrees(it[8]) + ' (' + fmt(it[8]) + ' rad)');
        row('end angle', degrees(it[9]) + ' (' + fmt(it[9]) + ' rad)');
        row('sweep', degrees(it[10]));
        break;
      case POLYLINE: {
        const pts = [];
        const count = Math.floor((it.length - 4) / 3);
        for (let k = 4; k + 2 < it.length && pts.length < POINTS_LIMIT; k += 3) pts.push(point(it[k], it[k + 1], it[k + 2]));
        if (count > POINTS_LIMIT) pts.push('\u2026 and ' + (count - POINTS_LIMIT) + ' more');
        row('points', count + '\n' + pts.join('\n'));
        break;
      }
      case TEXT: {
        const t = textFrame(it);
        row('string', t.s);
        row('font', t.font);
        row('height', fmt(t.h));
        row('width', t.w > 0 ? fmt(t.w) : '(not set)');
        row('origin', point(t.ox, t.oy, it[10]));
        row('angle', degrees(Math.atan2(t.uy, t.ux)));
        if (t.ux * t.vy - t.uy * t.vx < 0) row('mirrored', 'yes');
        break;
      }
    }
    return rows;
  }

  function definitionList(rows) {
    const dl = el('dl');
    for (const [term, value] of rows) {
      const dd = el('dd');
      if (typeof value === 'string') dd.textContent = value; else dd.appendChild(value);
      dd.dataset.term = term;
      dl.appendChild(el('dt', term));
      dl.appendChild(dd);
    }
    return dl;
  }

  function inspect(i) {
    inspected = i;
    const panel = $('inspect');
    panel.textContent = '';
    if (i < 0) {
      panel.appendChild(el('p', 'Point at an item to highlight it, click it to see its attributes.', 'hint'));
    } else {
      panel.appendChild(definitionList(attributeRows(i).concat(geometryRows(i))));
      const list = children.get(i);
      if (list) {
        panel.appendChild(el('h3', 'Members (' + list.length + ')'));
        const ul = el('ul', null, 'links');
        ul.id = 'members';
        for (const m of list) {
          const li = el('li');
          li.appendChild(itemButton(m));
          li.appendChild(el('span', kindOf(m), 'kind'));
          ul.appendChild(li);
        }
        panel.appendChild(ul);
      }
    }
    requestOverlay();
  }

  // Selects items (each highlighted whole) and, when asked, zooms to them.
  function select(list, zoom) {
    selected = list.slice();
    if (zoom && list.length) {
      const b = [Infinity, Infinity, -Infinity, -Infinity];
      for (const i of list) {
        b[0] = Math.min(b[0], box[4 * i]); b[1] = Math.min(b[1], box[4 * i + 1]);
        b[2] = Math.max(b[2], box[4 * i + 2]); b[3] = Math.max(b[3], box[4 * i + 3]);
      }
      if (b[0] <= b[2]) {
        // Small items get some of their surroundings.
        const size = Math.max(b[2] - b[0], b[3] - b[1]);
        const least = extent ? Math.max(extent[2] - extent[0], extent[3] - extent[1]) / 20 : 1;
        const pad = Math.max(0, (least - size) / 2);
        fitTo([b[0] - pad, b[1] - pad, b[2] + pad, b[3] + pad]);
        requestDraw(true);
      }
    }
    requestOverlay();
  }

  // ---------------------------------------------------------------- find

  // Lower-case name -> items, made at the first search rather than on opening.
  let names = null;
  function byName(name) {
    if (!names) {
      names = new Map();
      for (let i = 0; i < n; ++i) {
        if (items[i][1] === null) continue;
        const key = items[i][1].toLowerCase();
        const list = names.get(key);
        if (list) list.push(i); else names.set(key, [i]);
      }
    }
    return names.get(String(name).toLowerCase());
  }

  // Exact names first; then the items of a record ("wx12" finds wx12_Hole_3
  // and the members wx12wx17, not wx123); then names a record token ends
  // ("wx17" finds the member wx12wx17); then any name holding the text.
  function find(query) {
    const q = query.trim().toLowerCase();
    if (!q) return [];
    const exact = byName(q);
    if (exact) return exact.slice();
    const tiers = [[], [], []];
    const digitEnd = /\d$/.test(q);
    for (let i = 0; i < n; ++i) {
      const name = items[i][1];
      if (name === null) continue;
      const lower = name.toLowerCase();
      if (lower.startsWith(q) && (!digitEnd || !/\d/.test(lower.charAt(q.length)))) tiers[0].push(i);
      else if (lower.endsWith(q) && lower.length > q.length && /\d/.test(lower.charAt(lower.length - q.length - 1))) tiers[1].push(i);
      else if (lower.indexOf(q) >= 0) tiers[2].push(i);
    }
    for (const tier of tiers) if (tier.length) return tier;
    return [];
  }

  // Members found with their compound are covered by it.
  function withoutCoveredMembers(list) {
    const set = new Set(list);
    return list.filter((i) => { for (let p = parent[i]; p >= 0; p = parent[p]) if (set.has(p)) return false; return true; });
  }

  function runFind(query) {
    const found = find(query);
    const status = $('find-status');
    const panel = $('find-panel'), ul = $('found');
    ul.textContent = '';
    if (!found.length) {
      // Nothing found leaves nothing highlighted: what was found before is
      // not what this search found.
      status.textContent = query.trim() ? 'not found' : '';
      panel.hidden = true;
      select([], false);
      inspect(-1);
      return found;
    }
    const chosen = withoutCoveredMembers(found);
    status.textContent = plural(found.length, 'item', 'items');
    panel.hidden = found.length < 2;
    for (const i of found.slice(0, LIST_LIMIT)) {
      const li = el('li');
      li.appendChild(itemButton(i));
      li.appendChild(el('span', kindOf(i) + (shown(i) ? '' : ', layer off'), 'kind'));
      ul.appendChild(li);
    }
    if (found.length > LIST_LIMIT) ul.appendChild(el('li', '\u2026 and ' + (found.length - LIST_LIMIT) + ' more', 'more'));
    select(chosen, true);
    inspect(chosen[0]);
    return found;
  }

  // ---------------------------------------------------------------- panels

  function fillLayers() {
    const ul = $('layers');
    ul.textContent = '';
    layers.forEach((layer, l) => {
      const li = el('li');
      li.dataset.layer = String(l);
      const label = el('label');
      const check = el('input');
      check.type = 'checkbox';
      check.checked = layerOn[l];
      check.addEventListener('change', () => setLayer(l, check.checked));
      label.appendChild(check);
      label.appendChild(el('span', layer.number === undefined ? '' : String(layer.number), 'number'));
      label.appendChild(el('span', layer.number === undefined ? '(no layer)' : layer.name, 'name'));
      label.appendChild(el('span', String(layer.items), 'count'));
      // A layer of items that all failed (hatching) has nothing drawn on it,
      // but is in the drawing.
      if (layer.failed) label.appendChild(el('span', layer.failed + ' failed', 'failed'));
      if (!layer.visible) label.title = 'switched off in the file';
      li.appendChild(label);
      li.classList.toggle('off', !layerOn[l]);
      ul.appendChild(li);
    });
  }

  function setLayer(l, on) {
    layerOn[l] = on;
    const li = $('layers').children[l];
    if (li) {
      li.classList.toggle('off', !on);
      li.querySelector('input').checked = on;
    }
    updateChains();
    if (hovered >= 0 && !shown(hovered)) hovered = -1;
    requestDraw(true);
  }

  function fillList(ul, entries, make) {
    ul.textContent = '';
    for (const e of entries.slice(0, LIST_LIMIT)) ul.appendChild(make(e));
    if (entries.length > LIST_LIMIT) ul.appendChild(el('li', '\u2026 and ' + (entries.length - LIST_LIMIT) + ' more', 'more'));
  }

  function trimEnd(text) { return String(text).replace(/[\r\n]+$/, ''); }

  // Lists are put on the page when first opened: a large drawing may have
  // thousands of entries, and the page opens without them.
  function lazyList(boxId, ulId, entries, make) {
    const details = $(boxId);
    let filled = false;
    const fillNow = () => { if (!filled) { filled = true; fillList($(ulId), entries, make); } };
    details.addEventListener('toggle', () => { if (details.open) fillNow(); });
    if (entries.length > 0 && entries.length <= 20) { details.open = true; fillNow(); }
  }

  function fillProblems() {
    const failed = data.failed, messages = data.messages, leftOut = data.left_out;
    $('failed-summary').textContent = 'Failed items (' + failed.length + ')';
    $('messages-summary').textContent = 'Messages (' + messages.length + ')';
    lazyList('failed-box', 'failed', failed, (f) => {
      const [kind, name, number, layerName, compound] = f;
      const li = el('li');
      li.appendChild(el('span', kind + ' '));
      li.appendChild(el('strong', name === null ? '(unnamed)' : name, 'name'));
      const where = [];
      if (number !== null) where.push('layer ' + number + ' ' + layerName);
      if (compound !== null) where.push('in ' + compound);
      if (where.length) li.appendChild(el('span', ' \u2014 ' + where.join(', '), 'channel'));
      return li;
    });
    lazyList('messages-box', 'messages', messages, (m) => {
      const li = el('li', null, m[0] === 'error' ? 'error' : '');
      li.appendChild(el('span', m[0] + ': ', 'channel'));
      li.appendChild(el('span', trimEnd(m[1])));
      return li;
    });
    if (leftOut.length) {
      $('left-out-box').hidden = false;
      $('left-out-summary').textContent = 'Left out of the drawing (' + leftOut.length + ')';
      lazyList('left-out-box', 'left-out', leftOut, (line) => el('li', line));
    }
  }

  // ---------------------------------------------------------------- input

  let pointerWorld = null;
  function updatePointer() {
    $('pointer').textContent = pointerWorld ? 'x ' + pointerWorld[0].toFixed(2) + '  y ' + pointerWorld[1].toFixed(2) : '';
  }

  function localPoint(e) {
    const r = canvas.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  }

  function hoverAt(sx, sy) {
    const [wx, wy] = toWorld(sx, sy);
    pointerWorld = [wx, wy];
    updatePointer();
    const hit = pick(wx, wy, PICK_TOLERANCE_PX / view.scale);
    const t = hit >= 0 ? top[hit] : -1;
    if (t !== hovered) {
      hovered = t;
      canvas.title = hit >= 0 ? nameOf(t) + (t !== hit ? ' / ' + nameOf(hit) : '') : '';
      requestOverlay();
    }
    return hit;
  }

  // Pointers down on the canvas: one drags, two pinch.
  const pointers = new Map();
  let drag = null;  // {x, y, moved}
  let pinch = null; // {distance, mx, my}

  function pinchState() {
    const [a, b] = [...pointers.values()];
    return { distance: Math.hypot(a[0] - b[0], a[1] - b[1]), mx: (a[0] + b[0]) / 2, my: (a[1] + b[1]) / 2 };
  }

  canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 && e.pointerType === 'mouse') return;
    try {
      canvas.setPointerCapture(e.pointerId);
    } catch (error) {
      // A pointer the browser does not track (a synthetic event) cannot be
      // captured; it still pans and pinches while it stays on the canvas.
    }
    const p = localPoint(e);
    pointers.set(e.pointerId, p);
    if (pointers.size === 1) drag = { x: p[0], y: p[1], moved: false };
    else if (pointers.size === 2) { pinch = pinchState(); drag = null; }
  });
  canvas.addEventListener('pointermove', (e) => {
    const p = localPoint(e);
    if (!pointers.has(e.pointerId)) { hoverAt(p[0], p[1]); return; }
    pointers.set(e.pointerId, p);
    if (pinch && pointers.size === 2) {
      const now = pinchState();
      if (pinch.distance > 0 && now.distance > 0) zoomAbout(now.distance / pinch.distance, now.mx, now.my);
      panBy(now.mx - pinch.mx, now.my - pinch.my);
      pinch = now;
    } else if (drag) {
      if (!drag.moved && Math.hypot(p[0] - drag.x, p[1] - drag.y) > 4) { drag.moved = true; canvas.classList.add('panning'); }
      if (drag.moved) { panBy(p[0] - drag.x, p[1] - drag.y); drag.x = p[0]; drag.y = p[1]; }
    }
  });
  function pointerEnd(e) {
    if (!pointers.has(e.pointerId)) return;
    pointers.delete(e.pointerId);
    if (e.type === 'pointerup' && drag && !drag.moved && !pinch) {
      const p = localPoint(e);
      const hit = hoverAt(p[0], p[1]);
      if (hit >= 0) { select([top[hit]], false); inspect(hit); } else { select([], false); inspect(-1); }
    }
    if (pointers.size < 2) pinch = null;
    if (pointers.size === 0) { drag = null; canvas.classList.remove('panning'); }
  }
  canvas.addEventListener('pointerup', pointerEnd);
  canvas.addEventListener('pointercancel', pointerEnd);
  canvas.addEventListener('pointerleave', () => {
    pointerWorld = null;
    updatePointer();
    if (hovered >= 0 && pointers.size === 0) { hovered = -1; requestOverlay(); }
  });

  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? view.height : 1;
    const delta = Math.max(-600, Math.min(600, e.deltaY * unit));
    const p = localPoint(e);
    zoomAbout(Math.pow(2, -delta / 300), p[0], p[1]);
  }, { passive: false });

  function zoomCentre(factor) { zoomAbout(factor, view.width / 2, view.height / 2); }

  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const target = e.target;
    const typing = target instanceof HTMLInputElement && target.type !== 'checkbox';
    if (typing) {
      if (e.key === 'Escape' && target.id === 'find-name') { target.value = ''; runFind(''); canvas.focus(); }
      return;
    }
    let handled = true;
    switch (e.key) {
      case 'f': case 'F': case '0': fit(); break;
      case '+': case '=': zoomCentre(1.5); break;
      case '-': case '_': zoomCentre(1 / 1.5); break;
      case 'Escape': select([], false); inspect(-1); break;
      default: handled = false;
    }
    if (!handled && target === canvas) {
      handled = true;
      const stepX = view.width / 10, stepY = view.height / 10;
      switch (e.key) {
        case 'ArrowLeft': panBy(stepX, 0); break;
        case 'ArrowRight': panBy(-stepX, 0); break;
        case 'ArrowUp': panBy(0, stepY); break;
        case 'ArrowDown': panBy(0, -stepY); break;
        default: handled = false;
      }
    }
    if (handled) e.preventDefault();
  });

  $('fit').addEventListener('click', fit);
  $('zoom-in').addEventListener('click', () => zoomCentre(1.5));
  $('zoom-out').addEventListener('click', () => zoomCentre(1 / 1.5));
  $('layers-all').addEventListener('click', () => layers.forEach((_, l) => setLayer(l, true)));
  $('layers-none').addEventListener('click', () => layers.forEach((_, l) => setLayer(l, false)));
  $('find').addEventListener('submit', (e) => { e.preventDefault(); runFind($('find-name').value); });

  // ---------------------------------------------------------------- start

  const title = data.input;
  $('title').textContent = title;
  document.title = title + ' \u2013 WinMAX drawing';
  canvas.setAttribute('aria-label', 'Drawing ' + title + ': ' + plural(n, 'item', 'items') + ' on ' +
    plural(layers.length, 'layer', 'layers') + '. Arrow keys pan, + and - zoom, f fits.');
  if (!data.read) {
    const banner = el('p', 'The plug-in could not read this file; its messages are listed under \u201CWhat did not translate\u201D.', 'banner');
    document.body.insertBefore(banner, document.body.firstChild);
  }
  if (!extent) {
    $('empty').hidden = false;
    $('empty').textContent = 'Nothing to draw.';
  }
  fillLayers();
  fillOpenEnds();
  fillProblems();

  resize();
  fitTo(data.extent || extent || [-1, -1, 1, 1]);
  fitScale = view.scale;
  frame();
  const openedMs = performance.now();

  new ResizeObserver(() => {
    const rect = canvas.getBoundingClientRect();
    if (rect.width === view.width && rect.height === view.height && (window.devicePixelRatio || 1) === view.dpr) return;
    const [cx, cy] = resize();
    centreOn(cx, cy);
    fullPending = true;
    frame();
  }).observe(canvas);

  // For scripts driving the page (the browser tests and benchmarks): queries
  // in the same terms a reader sees, and the actions of the controls.
  window.mxdViewer = Object.freeze({
    openedMs,
    view: () => ({ scale: view.scale, x0: view.x0, y1: view.y1, width: view.width, height: view.height }),
    lastFrameMs: () => lastFrameMs,
    // Draws a frame now and waits for its pixels, to tell what a frame
    // costs: the whole drawing, a pan by (dx, dy) CSS pixels, or a zoom
    // step as the wheel makes it.
    drawFrame: () => {
      const t0 = performance.now();
      fullPending = true;
      zooming = false;
      frame();
      ctx.getImageData(0, 0, 1, 1);
      return performance.now() - t0;
    },
    panFrame: (dx, dy) => {
      const t0 = performance.now();
      panBy(dx, dy);
      frame();
      ctx.getImageData(0, 0, 1, 1);
      return performance.now() - t0;
    },
    zoomFrame: (f, sx, sy) => {
      const t0 = performance.now();
      zoomAbout(f, sx, sy);
      frame();
      ctx.getImageData(0, 0, 1, 1);
      return performance.now() - t0;
    },
    panBy: (dx, dy) => panBy(dx, dy),
    zoomAbout: (f, sx, sy) => zoomAbout(f, sx, sy),
    fit: () => fit(),
    // Names of the items drawn now (every shown item, compounds included).
    shownItems: () => { const out = []; for (let i = 0; i < n; ++i) if (shown(i)) out.push(nameOf(i)); return out; },
    itemsOnLayer: (l) => { const out = []; for (let i = 0; i < n; ++i) if (layerOf(i) === l) out.push(nameOf(i)); return out; },
    selected: () => { const all = []; for (const i of selected) withMembers(i, all); return all.map(nameOf); },
    inspected: () => (inspected >= 0 ? nameOf(inspected) : null),
    // The top-level item under the pointer, highlighted: a compound whole.
    hovered: () => (hovered >= 0 ? nameOf(hovered) : null),
    // Where on the screen (client coordinates) a named item's line work is.
    screenPointOf: (name) => {
      const list = byName(name);
      if (!list) return null;
      const i = list[0], it = items[i];
      let x, y;
      switch (type[i]) {
        case LINE: x = (it[4] + it[7]) / 2; y = (it[5] + it[8]) / 2; break;
        case CIRCLE: x = it[4]; y = it[5] + it[7]; break;
        case ARC: x = it[4] + it[7] * Math.cos(it[8] + it[10] / 2); y = it[5] + it[7] * Math.sin(it[8] + it[10] / 2); break;
        case POLYLINE: x = (it[4] + it[7]) / 2; y = (it[5] + it[8]) / 2; break;
        default: x = (box[4 * i] + box[4 * i + 2]) / 2; y = (box[4 * i + 1] + box[4 * i + 3]) / 2;
      }
      const [sx, sy] = toScreen(x, y);
      const r = canvas.getBoundingClientRect();
      return { x: r.left + sx, y: r.top + sy };
    },
    // Screen boxes (canvas pixels) of the named items, for checking pixels.
    screenBoxOf: (name) => {
      const list = byName(name) || [];
      return list.map((i) => {
        const [ax, ay] = toScreen(box[4 * i], box[4 * i + 3]);
        const [bx, by] = toScreen(box[4 * i + 2], box[4 * i + 1]);
        return [ax * view.dpr, ay * view.dpr, bx * view.dpr, by * view.dpr];
      });
    },
  });
  document.documentElement.dataset.state = 'drawn';
})();
