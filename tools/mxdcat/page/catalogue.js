'use strict';
// The catalogue page: the drawings' index comes in parts, each a script
// file beside the page (a page opened from a file may not fetch), and every
// search runs over the parts loaded. Every text from a drawing reaches the
// page through textContent, never as markup.
(function () {
  const head = JSON.parse(document.getElementById('catalogue').textContent);
  const drawings = [];
  let loaded = 0;
  let folder = '';

  // As the catalogue's index takes a text: lower case, and a '.' kept only
  // between two digits.
  function tokens(text) {
    const t = String(text).toLowerCase().normalize('NFKD').replace(/[\u0300-\u036f]/g, '')
      .replace(/\.(?!\d)|(?<!\d)\./g, ' ');
    return t.split(/[^\p{L}\p{N}.]+/u).filter((w) => w.length > 0);
  }

  window.mxdcatPart = function (part) {
    for (const d of part) {
      d.tokens = new Set(tokens([d.t, d.x, d.l, d.p].join(' ')));
      drawings.push(d);
    }
    loaded += 1;
    if (loaded === head.parts) ready();
    else load(loaded);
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
      for (const w of tokens(prefix ? raw.slice(0, -1) : raw)) out.push({ w, prefix });
      if (prefix && out.length) out[out.length - 1].prefix = true;
    }
    return out;
  }
  function hasWord(d, q) {
    if (!q.prefix) return d.tokens.has(q.w);
    for (const t of d.tokens) if (t.startsWith(q.w)) return true;
    return false;
  }

  function matches(d, f) {
    if (folder && !(d.p.startsWith(folder + '/'))) return false;
    if (f.broken && !d.b) return false;
    if (f.hole && !(d.h || []).some((x) => Math.abs(x - f.hole.d) <= f.hole.t + 1e-9)) return false;
    if (f.fits && !(d.s && d.s[0] <= f.fits[0] && d.s[1] <= f.fits[1])) return false;
    if (f.larger && !(d.s && d.s[0] > f.larger[0] && d.s[1] > f.larger[1])) return false;
    return f.words.every((q) => hasWord(d, q));
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function base(path) { return path.slice(path.lastIndexOf('/') + 1); }

  const shown = 200;  // cards drawn at once; the count says how many matched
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

  function search() {
    const f = {
      words: words(document.getElementById('words').value),
      hole: hole(document.getElementById('hole').value),
      fits: sides(document.getElementById('fits').value),
      larger: sides(document.getElementById('larger').value),
      broken: document.getElementById('broken-only').checked,
    };
    const started = performance.now();
    const found = drawings.filter((d) => matches(d, f));
    const grid = document.getElementById('grid');
    grid.replaceChildren(...found.slice(0, shown).map(card));
    const ms = performance.now() - started;
    document.getElementById('status').textContent = found.length + ' of ' + drawings.length + ' drawings' +
      (found.length > shown ? ' (the first ' + shown + ' shown)' : '') + ' \u2014 ' + ms.toFixed(0) + ' ms';
    document.body.dataset.searchMs = String(ms);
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
    for (const id of ['words', 'hole', 'fits', 'larger', 'broken-only'])
      document.getElementById(id).addEventListener('input', search);
    search();
    document.body.dataset.ready = '1';
  }

  if (head.parts === 0) ready();
  else load(0);
})();
