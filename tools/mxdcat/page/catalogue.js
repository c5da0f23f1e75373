'use strict';
// The catalogue page: the drawings' index comes in parts, each a script
// file beside the page (a page opened from a file may not fetch), and every
// search runs over the parts loaded. Every text from a drawing reaches the
// page through textContent, never as markup.
(function () {
  const head = JSON.parse(document.getElementById('catalogue').textContent);
  // Part n holds the drawings from n * head.per_part on, in the catalogue's
  // order of paths; they come in any order, and the search takes those in.
  const parts = [];
  const drawings = [];  // by their place in that order; holes where a part is not in yet
  let loaded = 0;
  let count = 0;  // drawings loaded
  let folder = '';
  // Each word of the drawings: the places of the drawings that hold it, in
  // the order they came; and the words sorted, for prefixes, once asked for.
  const postings = new Map();
  let vocabulary = null;

  // As the catalogue's index takes a text: lower case, and a '.' kept only
  // between two digits.
  function tokens(text) {
    const t = String(text).toLowerCase().normalize('NFKD').replace(/[\u0300-\u036f]/g, '')
      .replace(/\.(?!\d)|(?<!\d)\./g, ' ');
    return t.split(/[^\p{L}\p{N}.]+/u).filter((w) => w.length > 0);
  }

  window.mxdcatPart = function (n, part) {
    if (parts[n]) return;
    parts[n] = part;
    const first = n * head.per_part;
    part.forEach((d, k) => {
      const at = first + k;
      drawings[at] = d;
      count += 1;
      for (const w of new Set(tokens([d.t, d.x, d.l, d.p].join(' ')))) {
        const list = postings.get(w);
        if (list) list.push(at);
        else postings.set(w, [at]);
      }
      d.x = d.l = undefined;  // in the postings now
    });
    vocabulary = null;
    loaded += 1;
    if (loaded === head.parts) {
      ready();
    } else if (loaded === 1) {
      search();
      // The first cards drawn before the rest is read.
      requestAnimationFrame(() => setTimeout(() => { for (let k = 1; k < head.parts; ++k) load(k); }, 0));
    } else {
      showStatus();
    }
  };

  function load(n) {
    const s = document.createElement('script');
    s.src = 'catalogue/part-' + n + '.js';
    document.body.appendChild(s);
  }

  function number(text) {
    const m = /^\s*(\d+(?:\.\d+)?)\s*$/.exec(text);
    return m ? parseFloat(m[1]) : null;
  }
  function hole(text) {
    const m = /^\s*(\d+(?:\.\d+)?)\s*(?:(?:\u00b1|\+-|\+\/-)\s*(\d+(?:\.\d+)?))?\s*$/.exec(text);
    return m ? { d: parseFloat(m[1]), t: m[2] !== undefined ? parseFloat(m[2]) : 0.05 } : null;
  }
  function sides(text) {
    const m = /^\s*(\d+(?:\.\d+)?)\s*[xX\u00d7]\s*(\d+(?:\.\d+)?)\s*$/.exec(text);
    if (!m) return null;
    const a = parseFloat(m[1]), b = parseFloat(m[2]);
    return [Math.min(a, b), Math.max(a, b)];
  }

  // The words as find takes them: a quoted run is one phrase, whose words
  // must all be there; a '*' at a word's end makes it a prefix.
  function words(text) {
    const out = [];
    const re = /"([^"]*)"|(\S+)/g;
    let m;
    while ((m = re.exec(text)) !== null) {
      const raw = m[1] !== undefined ? m[1] : m[2];
      const prefix = raw.endsWith('*');
      for (const w of tokens(prefix ? raw.slice(0, -1) : raw)) out.push({ w, prefix: false });
      if (prefix && out.length) out[out.length - 1].prefix = true;
    }
    return out;
  }
  // The places of the drawings that hold the word, or a word it begins.
  function holding(q) {
    if (!q.prefix) return postings.get(q.w) || [];
    if (!vocabulary) vocabulary = [...postings.keys()].sort();
    let lo = 0, hi = vocabulary.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (vocabulary[mid] < q.w) lo = mid + 1; else hi = mid;
    }
    const out = new Set();
    for (let i = lo; i < vocabulary.length && vocabulary[i].startsWith(q.w); ++i)
      for (const at of postings.get(vocabulary[i])) out.add(at);
    return [...out];
  }

  // The places of the drawings loaded that match, in the order of paths.
  function found(f) {
    let places;
    if (f.words.length) {
      const lists = f.words.map(holding).sort((a, b) => a.length - b.length);
      const others = lists.slice(1).map((l) => new Set(l));
      places = lists[0].filter((at) => others.every((o) => o.has(at))).sort((a, b) => a - b);
    } else {
      places = [];
      drawings.forEach((d, at) => places.push(at));
    }
    return places.filter((at) => matches(drawings[at], f));
  }

  function matches(d, f) {
    if (folder && !(d.p.startsWith(folder + '/'))) return false;
    if (f.broken && !d.b) return false;
    if (f.hole && !(d.h || []).some((x) => Math.abs(x - f.hole.d) <= f.hole.t + 1e-9)) return false;
    if (f.fits && !(d.s && d.s[0] <= f.fits[0] && d.s[1] <= f.fits[1])) return false;
    if (f.larger && !(d.s && d.s[0] > f.larger[0] && d.s[1] > f.larger[1])) return false;
    return true;
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function base(path) { return path.slice(path.lastIndexOf('/') + 1); }

  // Cards drawn at once, and more at a click: a screen holds a few dozen,
  // and every card drawn is time before the answer shows.
  const batch = 60;
  let shown = batch;
  let lastFound = [];
  let lastMs = 0;
  function card(d) {
    const a = el('a', d.b ? 'card broken' : 'card');
    a.href = d.v ? 'drawings/' + d.i + '.html' : '#';
    a.dataset.path = d.p;
    a.title = d.p;
    if (d.n) {
      const img = el('img');
      img.src = 'thumbnails/' + d.i + '.png';
      img.alt = base(d.p);
      img.loading = 'lazy';
      a.appendChild(img);
    } else {
      a.appendChild(el('div', 'none', d.b ? 'broken' : d.e || 'no picture'));
    }
    a.appendChild(el('div', 'name', base(d.p)));
    if (d.t) a.appendChild(el('div', 'title', d.t));
    a.appendChild(el('div', 'facts', d.b ? d.b : d.f));
    return a;
  }

  function filters() {
    return {
      words: words(document.getElementById('words').value),
      hole: hole(document.getElementById('hole').value),
      fits: sides(document.getElementById('fits').value),
      larger: sides(document.getElementById('larger').value),
      broken: document.getElementById('broken-only').checked,
    };
  }

  function showStatus() {
    const more = document.getElementById('more');
    more.hidden = lastFound.length <= shown;
    more.textContent = 'show ' + Math.min(batch, lastFound.length - shown) + ' more';
    let text = lastFound.length + ' of ' + count + ' drawings' +
      (lastFound.length > shown ? ' (the first ' + shown + ' shown)' : '') + ' \u2014 ' + lastMs.toFixed(0) + ' ms';
    if (loaded < head.parts) text += '; loading the catalogue, ' + loaded + ' of ' + head.parts + ' parts';
    document.getElementById('status').textContent = text;
  }

  function search() {
    const started = performance.now();
    lastFound = found(filters());
    shown = batch;
    document.getElementById('grid').replaceChildren(...lastFound.slice(0, shown).map((at) => card(drawings[at])));
    lastMs = performance.now() - started;
    showStatus();
    document.body.dataset.searchMs = String(lastMs);
  }

  function showMore() {
    const grid = document.getElementById('grid');
    grid.append(...lastFound.slice(shown, shown + batch).map((at) => card(drawings[at])));
    shown += batch;
    showStatus();
  }

  function folders() {
    const nav = document.getElementById('folders');
    const counts = new Map();
    for (const d of drawings) {
      let p = d.p;
      while (p.lastIndexOf('/') > 0) {
        p = p.slice(0, p.lastIndexOf('/'));
        counts.set(p, (counts.get(p) || 0) + 1);
      }
    }
    const all = el('a', 'on', 'All (' + drawings.length + ')');
    all.dataset.folder = '';
    const links = [all];
    const root = head.root || '';
    for (const p of [...counts.keys()].sort()) {
      if (root && !(p === root || p.startsWith(root + '/'))) continue;
      const depth = p.split('/').length - (root ? root.split('/').length : 1);
      const a = el('a', '', '\u00a0'.repeat(2 * depth) + (p === root ? p : base(p)) + ' (' + counts.get(p) + ')');
      a.dataset.folder = p;
      links.push(a);
    }
    for (const a of links) {
      a.addEventListener('click', () => {
        folder = a.dataset.folder;
        for (const b of links) b.className = b === a ? 'on' : '';
        search();
      });
    }
    nav.replaceChildren(...links);
  }

  function lists() {
    const broken = document.getElementById('broken');
    broken.replaceChildren(...drawings.filter((d) => d.b).map((d) => {
      const li = el('li');
      li.appendChild(el('span', 'path', d.p + ': '));
      li.appendChild(el('span', 'why', d.b));
      return li;
    }));
    const byId = new Map(drawings.map((d) => [d.i, d]));
    const dup = document.getElementById('duplicates');
    dup.replaceChildren(...head.duplicates.map((g) => {
      const p = el('p');
      p.appendChild(el('strong', '', g.kind === 'identical' ? 'Identical files: ' : 'The same geometry in different files: '));
      p.appendChild(el('span', '', g.ids.map((i) => (byId.get(i) || { p: '?' }).p).join(', ')));
      return p;
    }));
  }

  function ready() {
    folders();
    lists();
    search();
    document.body.dataset.ready = '1';
  }

  // Searches answer over what is loaded from the first part on.
  for (const id of ['words', 'hole', 'fits', 'larger', 'broken-only'])
    document.getElementById(id).addEventListener('input', search);
  document.getElementById('more').addEventListener('click', showMore);
  if (head.parts === 0) ready();
  else load(0);
})();
