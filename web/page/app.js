// The page: the model table, the plot, field data, the inversion and the
// exports.  Every value shown comes from the libraries (vescurve.js) and is
// rendered by them; this file lays out, draws and listens.
'use strict';

(async function main() {
  const M = await createVescurve();
  const $ = (id) => document.getElementById(id);
  // The libraries' defaults, limits and arrays: their names and the names of their spacings.
  const DEFAULTS = JSON.parse(M.UTF8ToString(M._vc_defaults()));
  const ARRAYS = Object.fromEntries(DEFAULTS.arrays.map((a) => [a.name, a]));
  const SECOND = Object.fromEntries(DEFAULTS.arrays.filter((a) => a.second).map((a) => [a.name, a.second === 'MN/2' ? 'mn2' : 'n']));

  // ---- The module's memory ------------------------------------------------

  function cstring(s) {
    const n = M.lengthBytesUTF8(s) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(s, p, n);
    return p;
  }

  function doubles(values) {
    const p = M._malloc(8 * Math.max(1, values.length));
    M.HEAPF64.set(values, p / 8);
    return p;
  }

  const spacingText = M.UTF8ToString(M._vc_spacings_text()).trim().split('\n');
  const spacings = spacingText.map(Number);

  // The curve of a model at readings (s1, s2): values and their text, or the libraries' refusal.
  function curve(rho, thk, array, s1, s2) {
    const n = s1.length;
    const pr = doubles(rho), pt = doubles(thk), p1 = doubles(s1), p2 = doubles(s2), out = doubles(new Array(n).fill(0));
    const pa = cstring(array);
    const r = JSON.parse(M.UTF8ToString(M._vc_curve(rho.length, pr, pt, pa, n, p1, p2, out)));
    const values = Array.from(M.HEAPF64.subarray(out / 8, out / 8 + n));
    [pr, pt, p1, p2, out, pa].forEach((p) => M._free(p));
    return r.error ? { values: null, text: null, error: r.error } : { values, text: r.text };
  }

  function resultFile(rho, thk) {
    const pr = doubles(rho), pt = doubles(thk);
    const text = M.UTF8ToString(M._vc_result_file(rho.length, pr, pt));
    M._free(pr);
    M._free(pt);
    return text;
  }

  function parseData(text, columns) {
    const pt = cstring(text), pc = cstring(columns);
    const r = JSON.parse(M.UTF8ToString(M._vc_parse_data(pt, pc, DEFAULTS.error)));
    M._free(pt);
    M._free(pc);
    return r;
  }

  // ---- State, and the URL that holds it -------------------------------------

  const state = {
    rho: [10, 100], thk: [10], array: 'schlumberger', second: 0,
    fixed: new Set(), bounded: new Set(),
    data: null,   // {name, text, readings: [[s1, s2, rhoa, err], ...]}
    fit: null,    // {values, json, layers}
    posterior: null,  // the sampler's "posterior" member: depth, rho_quantiles, ...
  };

  function positiveList(s) {
    if (s === null || s === '') return null;
    const v = s.split(',').map(Number);
    return v.every((x) => Number.isFinite(x) && x > 0) ? v : null;
  }

  function readQuery() {
    const q = new URLSearchParams(location.search);
    const rho = positiveList(q.get('rho'));
    const thk = q.get('thk') === '' ? [] : positiveList(q.get('thk'));
    if (rho && thk && thk.length === rho.length - 1) {
      state.rho = rho;
      state.thk = thk;
    } else if (q.has('rho') || q.has('thk')) {
      notice = 'The link\'s model is not usable (rho: N positive values, thk: N - 1): the default is shown. ';
    }
    if (q.has('array') && q.get('array') in ARRAYS) state.array = q.get('array');
    else if (q.has('array')) notice += `The link's array '${q.get('array')}' is not one of ${Object.keys(ARRAYS).join(', ')}: schlumberger is shown. `;
    const key = SECOND[state.array];
    state.second = key === 'n' ? 1 : 0;
    if (key && q.has(key)) {
      const v = Number(q.get(key));
      if (Number.isFinite(v) && (key === 'n' ? v > 0 : v >= 0)) state.second = v;
    }
  }

  // Browsers refuse more than a few hundred URL changes in a few seconds, and a
  // drag redraws every frame: the URL follows a moment after the last change.
  let queryTimer = 0;
  function writeQuerySoon() {
    clearTimeout(queryTimer);
    queryTimer = setTimeout(writeQuery, 150);
  }
  // A step still to be written is written before the next begins, so that
  // each keeps its own entry for Back.
  function flushQuery() {
    if (!queryTimer) return;
    clearTimeout(queryTimer);
    writeQuery();
  }

  function writeQuery() {
    queryTimer = 0;
    const q = new URLSearchParams();
    q.set('rho', state.rho.join(','));
    q.set('thk', state.thk.join(','));
    if (state.array !== 'schlumberger') q.set('array', state.array);
    const key = SECOND[state.array];
    if (key && (key === 'n' || state.second !== 0)) q.set(key, String(state.second));
    const url = '?' + q.toString().replace(/%2C/g, ',');
    // A deliberate change is a step the browser's Back returns from.
    if (stepPending && url !== location.search) history.pushState(null, '', url); else history.replaceState(null, '', url);
    stepPending = false;
  }

  // ---- Undo and redo ---------------------------------------------------------------

  // Each deliberate change of the model (an edit, a layer added or removed, a
  // drag, the array, the fitted model taken, a model loaded, a station shown)
  // first remembers the model as it was.
  const past = [], future = [];
  let stepPending = false;
  const snapshot = () => JSON.stringify({ rho: state.rho, thk: state.thk, array: state.array, second: state.second });
  function remember() {
    flushQuery();
    const now = snapshot();
    if (past[past.length - 1] !== now) past.push(now);
    if (past.length > 200) past.shift();
    future.length = 0;
    stepPending = true;
    renderUndo();
  }
  function restore(text) {
    Object.assign(state, JSON.parse(text));
    renderModelTable();
    renderArrayChoice();
    renderUndo();
    schedule();
  }
  function undo() { if (past.length) { flushQuery(); future.push(snapshot()); restore(past.pop()); stepPending = true; } }
  function redo() { if (future.length) { flushQuery(); past.push(snapshot()); restore(future.pop()); stepPending = true; } }
  function renderUndo() {
    $('undo').disabled = !past.length;
    $('redo').disabled = !future.length;
  }

  // What was wrong with the link: said before every redraw's time until the
  // model is changed by hand.
  let notice = '';
  // The status line, read by eye; what a screen reader hears goes to a live
  // region of its own, and a redraw's time is not announced.
  function status(text) {
    $('status').textContent = text;
    announce(text.startsWith('Redrawn') ? '' : text.replace(/Redrawn in [\d.]+ ms\.$/, '').trim());
  }
  function announce(text) { if (text && $('announce').textContent !== text) $('announce').textContent = text; }
  const four = (v) => String(Number(v.toPrecision(4)));

  // A number as people type one: a decimal comma as the data files take it
  // ("5,5" is 5.5); anything else that is not a plain number is NaN, never
  // a number with its comma dropped.
  function decimal(text) {
    const t = text.trim();
    const s = /^[+]?\d+,\d+(?:[eE][+-]?\d+)?$/.test(t) ? t.replace(',', '.') : t;
    return s === '' || !/^[+]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(s) ? NaN : Number(s);
  }

  // ---- The model table --------------------------------------------------------

  function toggle(name, set, symbol, label) {
    const on = set.has(name);
    return `<button type="button" class="toggle" data-toggle="${symbol}" data-name="${name}" aria-pressed="${on}"
      aria-label="${label} ${name} in the inversion">${symbol}</button>`;
  }

  function renderModelTable() {
    const rows = state.rho.map((r, k) => {
      const base = k === state.rho.length - 1;
      const h = base ? '<td>basement</td>' :
        `<td><input type="text" inputmode="decimal" data-param="thk" data-k="${k}" value="${state.thk[k]}"
          aria-label="thickness of layer ${k + 1} in m">${toggle('h' + (k + 1), state.fixed, 'fix', 'fix')}${toggle('h' + (k + 1), state.bounded, 'bound', 'bound')}</td>`;
      return `<tr><th scope="row">${k + 1}</th>
        <td><input type="text" inputmode="decimal" data-param="rho" data-k="${k}" value="${r}"
          aria-label="resistivity of layer ${k + 1} in ohm-m">${toggle('rho' + (k + 1), state.fixed, 'fix', 'fix')}${toggle('rho' + (k + 1), state.bounded, 'bound', 'bound')}</td>
        ${h}<td>${state.rho.length > 1 ? `<button type="button" data-remove="${k}" aria-label="remove layer ${k + 1}">✕</button>` : ''}</td></tr>`;
    });
    // The rebuilt table keeps the keyboard's place: the same control, or for a
    // removed layer's ✕ the one now in its row (or the last), else Add layer.
    const f = document.activeElement;
    const where = f && $('model').contains(f) ? { toggle: f.dataset.toggle, name: f.dataset.name, remove: f.dataset.remove,
      param: f.dataset.param, k: f.dataset.k } : null;
    $('model').tBodies[0].innerHTML = rows.join('');
    if (!where) return;
    const q = (sel) => $('model').querySelector(sel);
    const again = where.toggle ? q(`button[data-toggle="${where.toggle}"][data-name="${where.name}"]`)
      : where.remove !== undefined ? q(`button[data-remove="${Math.min(Number(where.remove), state.rho.length - 1)}"]`)
      : where.param ? q(`input[data-param="${where.param}"][data-k="${where.k}"]`) : null;
    (again || $('add-layer')).focus();
  }

  // An edit of a field is one step, however many keys it takes.
  let editing = null;
  $('model').addEventListener('focusout', () => { editing = null; });
  $('model').addEventListener('input', (e) => {
    notice = '';
    const t = e.target;
    if (!t.dataset.param) return;
    if (editing !== t) { remember(); editing = t; }
    const v = decimal(t.value);
    const ok = Number.isFinite(v) && v > 0;
    t.setAttribute('aria-invalid', String(!ok));
    // The fault is said beside the field, and the field points to it.
    const id = `error-${t.dataset.param}-${t.dataset.k}`;
    $(id)?.remove();
    t.removeAttribute('aria-describedby');
    if (!ok) {
      const said = document.createElement('span');
      said.id = id;
      said.className = 'field-error';
      said.textContent = 'a positive number, please';
      t.after(said);
      t.setAttribute('aria-describedby', id);
      return status(`The ${t.getAttribute('aria-label')} must be a positive number.`);
    }
    state[t.dataset.param][Number(t.dataset.k)] = v;
    schedule();
  });

  $('model').addEventListener('click', (e) => {
    const t = e.target.closest('button');
    if (!t) return;
    if (t.dataset.remove !== undefined) {
      remember();
      const k = Number(t.dataset.remove);
      state.rho.splice(k, 1);
      state.thk.splice(Math.min(k, state.thk.length - 1), 1);
      renderModelTable();
      schedule();
    } else if (t.dataset.toggle) {
      const set = t.dataset.toggle === 'fix' ? state.fixed : state.bounded;
      const other = t.dataset.toggle === 'fix' ? state.bounded : state.fixed;
      if (set.has(t.dataset.name)) set.delete(t.dataset.name); else { set.add(t.dataset.name); other.delete(t.dataset.name); }
      renderModelTable();
      saveWork();
    }
  });

  $('add-layer').addEventListener('click', () => {
    remember();
    // A new layer above the basement, as thick as everything above it.
    const above = state.thk.reduce((a, b) => a + b, 0) || 10;
    state.thk.push(above);
    state.rho.splice(state.rho.length - 1, 0, state.rho[state.rho.length - 1]);
    renderModelTable();
    schedule();
  });

  function renderArrayChoice() {
    $('array').value = state.array;
    // The result file is the sounding program's: a Schlumberger curve, whatever the array shown.
    $('export-result').textContent = state.array === 'schlumberger' ? 'Result file (800 bytes)'
      : "Result file (800 bytes: the program's Schlumberger curve of this model)";
    const key = SECOND[state.array];
    $('second-label').hidden = !key;
    $('second-name').textContent = key === 'n' ? 'n' : 'MN/2 (m, 0: ideal)';
    $('second').value = state.second;
    $('second').min = key === 'n' ? '1' : '0';
  }

  $('array').addEventListener('change', () => {
    notice = '';
    remember();
    state.array = $('array').value;
    state.second = SECOND[state.array] === 'n' ? 1 : 0;
    renderArrayChoice();
    schedule();
  });

  $('second').addEventListener('focus', () => remember());
  $('second').addEventListener('input', () => {
    const v = Number($('second').value);
    const ok = Number.isFinite(v) && (SECOND[state.array] === 'n' ? v > 0 : v >= 0);
    $('second').setAttribute('aria-invalid', String(!ok));
    if (!ok) return status('MN/2 must be at least 0, and n positive.');
    state.second = v;
    schedule();
  });

  // ---- The plot ------------------------------------------------------------------

  const plot = $('plot');
  window.addEventListener('resize', () => schedule());

  // Side by side, or on a narrow screen the staircase below the curve.
  let W = 960, H = 440, C = null, S = null, FS = 12, unitsPerPixel = 1;
  function layout() {
    const narrow = plot.parentElement.clientWidth < 600;
    [W, H] = narrow ? [480, 860] : [960, 440];
    // Text of at least 11 px on the screen, whatever the picture's scale.
    unitsPerPixel = W / Math.max(1, plot.getBoundingClientRect().width || W);
    FS = Math.max(12, Math.ceil(11.5 * unitsPerPixel));
    // The right edges leave room for a label such as "10000" centred on them.
    C = narrow ? { x0: 70, x1: 448, y0: 20, y1: 380 } : { x0: 70, x1: 600, y0: 20, y1: 380 };
    S = narrow ? { x0: 70, x1: 448, y0: 450, y1: 810 } : { x0: 690, x1: 928, y0: 20, y1: 380 };
    plot.setAttribute('viewBox', `0 0 ${W} ${H}`);
  }
  const log10 = Math.log10;

  function decades(lo, hi) {
    let a = Math.floor(log10(lo)), b = Math.ceil(log10(hi));
    if (b <= a) b = a + 1;
    return [a, b];
  }

  function axis(box, xr, yr, flipY) {
    const sx = (v) => box.x0 + (log10(v) - xr[0]) / (xr[1] - xr[0]) * (box.x1 - box.x0);
    const sy = flipY ? (v) => box.y0 + (log10(v) - yr[0]) / (yr[1] - yr[0]) * (box.y1 - box.y0)
                     : (v) => box.y1 - (log10(v) - yr[0]) / (yr[1] - yr[0]) * (box.y1 - box.y0);
    const ix = (px) => Math.pow(10, xr[0] + (px - box.x0) / (box.x1 - box.x0) * (xr[1] - xr[0]));
    const iy = flipY ? (py) => Math.pow(10, yr[0] + (py - box.y0) / (box.y1 - box.y0) * (yr[1] - yr[0]))
                     : (py) => Math.pow(10, yr[0] + (box.y1 - py) / (box.y1 - box.y0) * (yr[1] - yr[0]));
    return { sx, sy, ix, iy, xr, yr, box };
  }

  function label(e) { return Math.abs(e) <= 4 ? String(Math.pow(10, e)).replace(/^0\./, '0.') : '1e' + e; }

  function frame(a, xlabel, ylabel) {
    const { box, xr, yr } = a;
    let s = `<rect x="${box.x0}" y="${box.y0}" width="${box.x1 - box.x0}" height="${box.y1 - box.y0}" fill="none" stroke="#888"/>`;
    for (let e = xr[0]; e <= xr[1]; ++e) {
      const x = a.sx(Math.pow(10, e));
      s += `<line x1="${x}" x2="${x}" y1="${box.y0}" y2="${box.y1}" stroke="#ddd"/>`;
      s += `<text x="${x}" y="${box.y1 + 16}" text-anchor="middle" font-size="${FS}">${label(e)}</text>`;
      // Minor ticks at 2 and 5 of each decade.
      for (const m of e < xr[1] ? [2, 5] : []) {
        const xm = a.sx(m * Math.pow(10, e));
        s += `<line class="minor" x1="${xm}" x2="${xm}" y1="${box.y1 - 5}" y2="${box.y1}" stroke="#888"/>`;
      }
    }
    for (let e = yr[0]; e <= yr[1]; ++e) {
      const y = a.sy(Math.pow(10, e));
      s += `<line x1="${box.x0}" x2="${box.x1}" y1="${y}" y2="${y}" stroke="#ddd"/>`;
      s += `<text x="${box.x0 - 6}" y="${y + 4}" text-anchor="end" font-size="${FS}">${label(e)}</text>`;
      for (const m of e < yr[1] ? [2, 5] : []) {
        const ym = a.sy(m * Math.pow(10, e));
        s += `<line class="minor" x1="${box.x0}" x2="${box.x0 + 5}" y1="${ym}" y2="${ym}" stroke="#888"/>`;
      }
    }
    s += `<text x="${(box.x0 + box.x1) / 2}" y="${box.y1 + 36}" text-anchor="middle" font-size="${FS + 1}">${xlabel}</text>`;
    s += `<text transform="translate(${box.x0 - 50} ${(box.y0 + box.y1) / 2}) rotate(-90)" text-anchor="middle" font-size="${FS + 1}">${ylabel}</text>`;
    return s;
  }

  function polyline(pts, attrs) {
    return `<polyline fill="none" pointer-events="none" ${attrs} points="${pts.map(([x, y]) => x.toFixed(1) + ',' + y.toFixed(1)).join(' ')}"/>`;
  }

  // A legend in the curve's top right corner: [colour, dash or 'dot', words].
  function legend(items) {
    if (!items.length) return '';
    const k = FS / 12, wide = 210 * k, step = 16 * k, x = C.x1 - 8, y0 = C.y0 + 4 + step;
    let s2 = `<g pointer-events="none"><rect x="${x - wide - 2}" y="${C.y0 + 4}" width="${wide}" height="${items.length * step + 6}" fill="white" fill-opacity="0.85" stroke="#ccc"/>`;
    items.forEach(([colour, dash, words], i) => {
      const y = y0 + step * i, x0 = x - wide + 4;
      s2 += dash === 'dot' ? `<circle cx="${x0 + 10}" cy="${y - 4 * k}" r="3.5" fill="${colour}"/>`
        : `<line x1="${x0}" x2="${x0 + 20}" y1="${y - 4 * k}" y2="${y - 4 * k}" stroke="${colour}" stroke-width="2"${dash ? ` stroke-dasharray="${dash}"` : ''}/>`;
      s2 += `<text class="legend" x="${x0 + 26}" y="${y}" font-size="${FS}">${words}</text>`;
    });
    return s2 + '</g>';
  }

  // The misfit of each reading, (ln rhoa - ln fit) / error, under the curve.
  function drawResiduals(xr) {
    const r = $('residuals');
    if (!state.fit) { r.replaceChildren(); r.hidden = true; return; }
    r.hidden = false;
    const Wr = W, Hr = 130, box = { x0: C.x0, x1: C.x1, y0: 12, y1: 100 };
    const res = state.fit.readings.map(([a, , v, e], i) => [a, (Math.log(v) - Math.log(state.fit.values[i])) / e]);
    const m = Math.max(3, Math.ceil(Math.max(...res.map(([, z]) => Math.abs(z)))));
    const sx = (a) => box.x0 + (Math.log10(a) - xr[0]) / (xr[1] - xr[0]) * (box.x1 - box.x0);
    const sy = (z) => box.y0 + (m - z) / (2 * m) * (box.y1 - box.y0);
    let t = `<rect width="${Wr}" height="${Hr}" fill="white"/><rect x="${box.x0}" y="${box.y0}" width="${box.x1 - box.x0}" height="${box.y1 - box.y0}" fill="none" stroke="#888"/>`;
    for (const z of [-1, 1]) t += `<line x1="${box.x0}" x2="${box.x1}" y1="${sy(z)}" y2="${sy(z)}" stroke="#bbb" stroke-dasharray="4 3"/>`;
    t += `<line x1="${box.x0}" x2="${box.x1}" y1="${sy(0)}" y2="${sy(0)}" stroke="#888"/>`;
    for (const z of [-m, 0, m]) t += `<text x="${box.x0 - 6}" y="${sy(z) + 4}" text-anchor="end" font-size="${FS}">${z}</text>`;
    t += `<text x="14" y="${(box.y0 + box.y1) / 2}" font-size="${FS}" text-anchor="middle" transform="rotate(-90 14 ${(box.y0 + box.y1) / 2})">misfit (σ)</text>`;
    res.forEach(([a, z]) => { t += `<circle class="residual" cx="${sx(a)}" cy="${sy(Math.max(-m, Math.min(m, z)))}" r="3" fill="#d62728"/>`; });
    t += `<text x="${(box.x0 + box.x1) / 2}" y="${Hr - 8}" font-size="${FS}" text-anchor="middle">each reading's misfit in its errors, (ln ρa − ln fit) / error</text>`;
    r.setAttribute('viewBox', `0 0 ${Wr} ${Hr}`);
    r.innerHTML = t;
  }

  // Dipole data of several n as pseudo-sections, the readings' and the fit's
  // side by side: a across (log), n down, rho_a in colour on one scale.
  function drawPseudo() {
    const r = $('pseudo');
    const dipole = state.array === 'dipole-dipole' || state.array === 'pole-dipole';
    const ns = state.data ? [...new Set(state.data.readings.map(([, n]) => n))].sort((x, y) => x - y) : [];
    if (!dipole || ns.length < 2) { r.replaceChildren(); r.hidden = true; return; }
    r.hidden = false;
    const as = [...new Set(state.data.readings.map(([a]) => a))].sort((x, y) => x - y);
    const fitted = new Map();
    if (state.fit) state.fit.readings.forEach(([a, n], i) => fitted.set(`${a} ${n}`, state.fit.values[i]));
    const values = [...state.data.readings.map(([, , v]) => v), ...fitted.values()].map(Math.log10);
    const lo = Math.min(...values), hi = Math.max(lo + 1e-9, ...values);
    const Wp = 960, Hp = 40 + 22 * ns.length + 40;
    const panels = [[70, 430, 'readings'], [500, 860, state.fit ? 'fit' : 'fit (after an inversion)']];
    const la = as.map(Math.log10), half = as.length > 1 ? (la[la.length - 1] - la[0]) / (as.length - 1) / 2 : 0.5;
    let t = `<rect width="${Wp}" height="${Hp}" fill="white"/>`;
    for (const [x0, x1, title] of panels) {
      const sx = (l) => x0 + (l - (la[0] - half)) / (la[la.length - 1] - la[0] + 2 * half) * (x1 - x0);
      t += `<text x="${(x0 + x1) / 2}" y="16" text-anchor="middle" font-size="${FS}">${title}</text>`;
      const cells = title === 'readings' ? state.data.readings.map(([a, n, v]) => [a, n, v]) : [...fitted].map(([k, v]) => [...k.split(' ').map(Number), v]);
      for (const [a, n, v] of cells) {
        const i = as.indexOf(a), row = ns.indexOf(n);
        const left = i > 0 ? (la[i - 1] + la[i]) / 2 : la[i] - half, right = i + 1 < as.length ? (la[i] + la[i + 1]) / 2 : la[i] + half;
        t += `<rect class="pseudo-cell" x="${sx(left)}" y="${30 + 22 * row}" width="${sx(right) - sx(left) + 0.5}" height="22.5" ` +
          `fill="${colour((Math.log10(v) - lo) / (hi - lo))}"><title>a ${a} m, n ${n}: ${Number(v.toPrecision(5))} Ω·m</title></rect>`;
      }
      t += `<rect x="${x0}" y="30" width="${x1 - x0}" height="${22 * ns.length}" fill="none" stroke="#888"/>`;
      as.forEach((a, i) => { t += `<text x="${sx(la[i])}" y="${30 + 22 * ns.length + 16}" text-anchor="middle" font-size="${FS}">${a}</text>`; });
      ns.forEach((n, row) => { t += `<text x="${x0 - 6}" y="${30 + 22 * row + 15}" text-anchor="end" font-size="${FS}">${n}</text>`; });
      t += `<text x="${(x0 + x1) / 2}" y="${Hp - 4}" text-anchor="middle" font-size="${FS}">a (m); n down</text>`;
    }
    for (let j = 0; j < 30; ++j)
      t += `<rect x="890" y="${30 + 22 * ns.length * (1 - (j + 1) / 30)}" width="16" height="${22 * ns.length / 30 + 0.5}" fill="${colour((j + 0.5) / 30)}"/>`;
    t += `<text x="910" y="40" font-size="${FS}">${Number(Math.pow(10, hi).toPrecision(3))}</text>`;
    t += `<text x="910" y="${30 + 22 * ns.length}" font-size="${FS}">${Number(Math.pow(10, lo).toPrecision(3))}</text>`;
    t += `<text x="886" y="20" font-size="${FS}">ρa (Ω·m)</text>`;
    r.setAttribute('viewBox', `0 0 ${Wp} ${Hp}`);
    r.innerHTML = t;
  }

  let axes = null;   // the last drawing's, for dragging
  let ranges = null; // its decades, which a drag keeps
  let shown = null;  // the curve on screen: values, text, spacings, spacingText, second, array

  function draw() {
    const t0 = performance.now();
    layout();
    // Schlumberger with a finite MN/2 takes the spacings beyond it only.
    const take = spacings.map((a) => state.array !== 'schlumberger' || state.second === 0 || a > state.second);
    const sp = spacings.filter((a, i) => take[i]), spText = spacingText.filter((a, i) => take[i]);
    const c = sp.length ? curve(state.rho, state.thk, state.array, sp, sp.map(() => state.second))
      : { text: null, error: `MN/2 ${state.second} m leaves none of the spacings: AB/2 must exceed it` };
    if (!c.text) {
      // Nothing that belongs to another model stays on screen.
      shown = null;
      $('curve').tBodies[0].innerHTML = '';
      $('plot').innerHTML = '';
      return status(`This array cannot take these spacings: ${c.error}.`);
    }
    shown = { ...c, spacings: sp, spacingText: spText, second: state.second, array: state.array };
    const spacingName = state.array === 'schlumberger' ? 'AB/2' : 'a';
    // Ranges: the curve, the readings with their errors, the fit, the model;
    // while a drag lasts, the ranges it started with.
    const xs = sp.slice(), ys = c.values.slice();
    if (state.data) for (const [a, , r, e] of state.data.readings) { xs.push(a); ys.push(r * Math.exp(-e), r * Math.exp(e)); }
    if (state.fit) ys.push(...state.fit.values, ...state.fit.json.layers.map((l) => l.resistivity));
    const held = drag && ranges;
    const xr = held ? ranges.xr : decades(Math.min(...xs), Math.max(...xs));
    const yr = held ? ranges.yr : decades(Math.min(...ys, ...state.rho), Math.max(...ys, ...state.rho));
    ranges = { xr, yr };
    const ca = axis(C, xr, yr, false);
    let svg = `<rect width="${W}" height="${H}" fill="white"/>`;
    svg += frame(ca, `${spacingName} (m)`, 'ρa (Ω·m)');
    if (state.data) {
      state.data.readings.forEach(([a, , r, e], i) => {
        const x = ca.sx(a), out = state.data.left.has(i);
        svg += `<line x1="${x}" x2="${x}" y1="${ca.sy(r * Math.exp(-e))}" y2="${ca.sy(r * Math.exp(e))}" stroke="#1f77b4"${out ? ' stroke-dasharray="2 2"' : ''}/>`;
        // A click leaves a reading out of the inversion (drawn hollow), and takes it back.
        svg += `<circle class="reading${out ? ' left-out' : ''}" data-i="${i}" cx="${x}" cy="${ca.sy(r)}" r="${out ? 4 : 3.5}" ` +
          `fill="${out ? 'white' : '#1f77b4'}" stroke="#1f77b4" stroke-width="1.5" style="cursor: pointer"><title>${a} m: ${r} Ω·m${out ? ' (left out)' : ''}; a click ${out ? 'takes it back' : 'leaves it out'}</title></circle>`;
      });
    }
    if (state.fit) {
      // A branch for each MN/2 (or n): segments are not joined across.
      const branches = new Map();
      state.fit.readings.forEach(([a, b], i) => { if (!branches.has(b)) branches.set(b, []); branches.get(b).push([a, state.fit.values[i]]); });
      for (const [b, pts] of branches) {
        pts.sort((p, q) => p[0] - q[0]);
        svg += polyline(pts.map(([a, v]) => [ca.sx(a), ca.sy(v)]), `class="fit-branch" data-second="${b}" stroke="#d62728" stroke-width="2" stroke-dasharray="6 3"`);
      }
    }
    svg += polyline(sp.map((a, i) => [ca.sx(a), ca.sy(c.values[i])]), 'stroke="#2c2c2c" stroke-width="2"');
    // The staircase: resistivity across, depth down, on the spacings' scale.
    const sa = axis(S, yr, xr, true);
    svg += frame(sa, 'ρ (Ω·m)', 'depth (m)');
    const top = Math.pow(10, xr[0]), bottom = Math.pow(10, xr[1]);
    const clampD = (d) => Math.min(Math.max(d, top), bottom);
    let depth = 0;
    const pts = [];
    const handles = [];
    // On a narrow screen (a finger's) a handle is at least 44 px across, whatever the plot's scale.
    const grip = W < 960 ? Math.max(14, 44 * unitsPerPixel) : 14;
    for (let k = 0; k < state.rho.length; ++k) {
      const from = clampD(k === 0 ? top : depth);
      const to = k < state.thk.length ? clampD(depth + state.thk[k]) : bottom;
      const x = sa.sx(state.rho[k]);
      pts.push([x, sa.sy(from)], [x, sa.sy(to)]);
      handles.push(`<rect class="handle" id="handle-rho-${k}" data-drag="rho" data-k="${k}" tabindex="0" role="slider"
        aria-label="resistivity of layer ${k + 1}" aria-valuenow="${four(state.rho[k])}" aria-valuetext="${four(state.rho[k])} ohm-m"
        aria-valuemin="${four(Math.pow(10, yr[0]))}" aria-valuemax="${four(Math.pow(10, yr[1]))}" x="${x - grip / 2}" y="${sa.sy(from)}"
        width="${grip}" height="${Math.max(4, sa.sy(to) - sa.sy(from))}" fill="transparent" style="cursor: ew-resize"/>`);
      if (k < state.thk.length) {
        depth += state.thk[k];
        const y = sa.sy(clampD(depth));
        const xa = Math.min(x, sa.sx(state.rho[k + 1])), xb = Math.max(x, sa.sx(state.rho[k + 1]));
        handles.push(`<rect class="handle" id="handle-h-${k}" data-drag="depth" data-k="${k}" tabindex="0" role="slider"
          aria-label="depth to the bottom of layer ${k + 1}" aria-valuenow="${four(depth)}" aria-valuetext="${four(depth)} m"
          aria-valuemin="${four(state.thk.slice(0, k).reduce((a, b) => a + b, 0))}" aria-valuemax="${four(bottom)}"
          x="${xa - grip / 2}" y="${y - grip / 2}" width="${xb - xa + grip}" height="${grip}" fill="transparent" style="cursor: ns-resize"/>`);
      }
    }
    if (state.posterior) {
      // The posterior's 16..84% band of rho, and its median, down the depth grid.
      const q = state.posterior.rho_quantiles, ds = state.posterior.depth;
      const clampR = (r) => sa.sx(Math.min(Math.max(r, Math.pow(10, yr[0])), Math.pow(10, yr[1])));
      const band = ds.map((d, i) => [clampR(q['16'][i]), sa.sy(clampD(d))])
        .concat(ds.map((d, i) => [clampR(q['84'][i]), sa.sy(clampD(d))]).reverse());
      svg += `<polygon id="posterior-band" points="${band.map((p) => p.join(',')).join(' ')}" fill="#6baed6" fill-opacity="0.35" stroke="none"/>`;
      svg += polyline(ds.map((d, i) => [clampR(q['50'][i]), sa.sy(clampD(d))]), 'id="posterior-median" stroke="#08519c" stroke-width="1.5"');
    }
    if (state.fit) {
      // The fitted model beside the table's, each layer's 68% interval of rho a band.
      const L = state.fit.json.layers;
      const clampR = (r) => sa.sx(Math.min(Math.max(r, Math.pow(10, yr[0])), Math.pow(10, yr[1])));
      const fpts = [];
      let band = '';
      L.forEach((l, k) => {
        const from = clampD(k === 0 ? top : l.depth), to = k + 1 < L.length ? clampD(l.depth + l.thickness) : bottom;
        const [lo, hi] = l.resistivity_interval;
        band += `<rect x="${clampR(lo)}" y="${sa.sy(from)}" width="${Math.max(1, clampR(hi) - clampR(lo))}" height="${Math.max(0, sa.sy(to) - sa.sy(from))}"/>`;
        fpts.push([clampR(l.resistivity), sa.sy(from)], [clampR(l.resistivity), sa.sy(to)]);
      });
      svg += `<g id="fit-band" fill="#ff9896" fill-opacity="0.45" stroke="none">${band}</g>`;
      svg += polyline(fpts, 'id="fit-model" stroke="#d62728" stroke-width="2" stroke-dasharray="6 3"');
    }
    svg += polyline(pts, 'stroke="#2ca02c" stroke-width="2.5"');
    svg += legend(state.fit ? [['#2c2c2c', '', 'the model\'s curve and layers'], ['#d62728', '6 3', 'the fit'], ...(state.data ? [['#1f77b4', 'dot', 'readings']] : [])]
      : state.data ? [['#2c2c2c', '', 'the model\'s curve'], ['#1f77b4', 'dot', 'readings']] : []);
    svg += handles.join('');
    const focused = document.activeElement && document.activeElement.id;
    $('plot').innerHTML = svg;
    if (focused && focused.startsWith('handle-')) { const h = $(focused); if (h) h.focus(); }
    axes = { sa };
    drawResiduals(xr);
    drawPseudo();
    renderCurveTable(shown);
    writeQuerySoon();
    const ms = performance.now() - t0;
    window.vescurveRedrawMs = ms;
    status(`${notice}Redrawn in ${ms.toFixed(1)} ms.`);
  }

  let pending = false;
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  }

  function renderCurveTable(c) {
    const key = SECOND[state.array];
    const head = `<tr><th scope="col">${state.array === 'schlumberger' ? 'AB/2' : 'a'} (m)</th>` +
      (key ? `<th scope="col">${key === 'n' ? 'n' : 'MN/2 (m)'}</th>` : '') + '<th scope="col">ρa (Ω·m)</th></tr>';
    $('curve').tHead.innerHTML = head;
    $('curve').tBodies[0].innerHTML = c.spacingText.map((a, i) =>
      `<tr><td>${a}</td>${key ? `<td>${c.second}</td>` : ''}<td>${c.text[i]}</td></tr>`).join('');
  }

  // Dragging a layer's resistivity across, or an interface's depth up and down.
  let drag = null;
  function svgPoint(e) {
    const p = plot.createSVGPoint();
    p.x = e.clientX;
    p.y = e.clientY;
    return p.matrixTransform(plot.getScreenCTM().inverse());
  }
  function setDepth(k, d) {
    const above = state.thk.slice(0, k).reduce((a, b) => a + b, 0);
    state.thk[k] = Math.max(d - above, 1e-3);
  }
  plot.addEventListener('click', (e) => {
    const c = e.target.closest('circle.reading');
    if (!c || !state.data) return;
    const i = Number(c.dataset.i);
    if (state.data.left.has(i)) state.data.left.delete(i); else state.data.left.add(i);
    saveWork();
    const n = state.data.left.size;
    $('data-message').textContent = `${state.data.name}: ${state.data.readings.length} readings` +
      (n ? `, ${n} left out of the inversion (a click on one takes it back).` : '.');
    schedule();
  });
  plot.addEventListener('pointerdown', (e) => {
    const h = e.target.closest('[data-drag]');
    if (!h) return;
    remember();
    drag = { what: h.dataset.drag, k: Number(h.dataset.k) };
    plot.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  plot.addEventListener('pointermove', (e) => {
    if (!drag || !axes) return;
    const p = svgPoint(e);
    if (drag.what === 'rho') state.rho[drag.k] = Math.min(Math.max(axes.sa.ix(p.x), 1e-3), 1e7);
    else setDepth(drag.k, axes.sa.iy(p.y));
    schedule();
  });
  // The axes follow the model again once the drag ends.
  // A dragged value keeps four significant digits, as a person would type it.
  const endDrag = () => {
    if (!drag) return;
    const list = drag.what === 'rho' ? state.rho : state.thk;
    list[drag.k] = Number(list[drag.k].toPrecision(4));
    drag = null;
    renderModelTable();
    schedule();
  };
  plot.addEventListener('pointerup', endDrag);
  plot.addEventListener('pointercancel', endDrag);
  plot.addEventListener('keydown', (e) => {
    const h = e.target.closest('[data-drag]');
    if (!h) return;
    const k = Number(h.dataset.k), up = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[e.key];
    if (!up) return;
    const f = Math.pow(1.05, up);
    if (!e.repeat) remember();
    if (h.dataset.drag === 'rho') state.rho[k] *= f; else state.thk[k] *= f;
    e.preventDefault();
    renderModelTable();
    schedule();
  });

  // ---- Field data ----------------------------------------------------------------

  let lastFile = null;  // the last file given, for another choice of columns
  // ---- Several soundings ------------------------------------------------------------

  // Each file read is a sounding of its own, with its model, choices and
  // result; the list switches between them.
  const soundings = [];
  let current = -1;  // the one on screen, -1: none
  const TEXTS = ['inversion-report', 'inversion-json', 'sample-report', 'sample-json', 'invert-message', 'data-message'];
  function keepCurrent() {
    if (current < 0 || !state.data) return;
    soundings[current] = {
      data: state.data, fit: state.fit, posterior: state.posterior, lastResult, model: snapshot(),
      fixed: [...state.fixed], bounded: [...state.bounded], texts: Object.fromEntries(TEXTS.map((id) => [id, $(id).textContent])),
      messageClass: $('data-message').className, fitShown: !$('use-fit').hidden,
    };
  }
  function showSounding(i) {
    if (i === current || !soundings[i]) return;
    keepCurrent();
    const k = soundings[i];
    current = i;
    Object.assign(state, JSON.parse(k.model));
    state.data = k.data;
    state.fit = k.fit;
    state.posterior = k.posterior;
    lastResult = k.lastResult;
    state.fixed = new Set(k.fixed);
    state.bounded = new Set(k.bounded);
    for (const id of TEXTS) $(id).textContent = k.texts[id];
    $('data-message').className = k.messageClass;
    $('use-fit').hidden = $('export-fit').hidden = !k.fitShown;
    $('invert').disabled = $('sample').disabled = false;
    renderModelTable();
    renderArrayChoice();
    renderSoundings();
    saveWork();
    schedule();
  }
  function renderSoundings() {
    $('soundings-label').hidden = soundings.length < 2;
    $('soundings').replaceChildren(...soundings.map((k, i) => {
      const o = document.createElement('option');
      o.value = String(i);
      o.textContent = k ? k.data.name : '';
      return o;
    }));
    $('soundings').value = String(current);
  }
  $('soundings').addEventListener('change', () => showSounding(Number($('soundings').value)));

  // A file read as a new sounding, or (replace) read again in place of the one on screen.
  function loadData(name, text, replace = false) {
    if (!replace) keepCurrent();
    lastFile = { name, text };
    const r = parseData(text, $('columns').value.trim());
    const msg = $('data-message');
    // Whatever the new file holds, the last one's readings, fit and posterior go.
    state.data = null;
    state.fit = null;
    state.posterior = null;
    for (const id of ['inversion-report', 'inversion-json', 'sample-report', 'sample-json', 'invert-message'])
      $(id).textContent = '';
    $('use-fit').hidden = true;
    $('export-fit').hidden = true;
    $('invert').disabled = $('sample').disabled = true;
    if (r.error) {
      msg.className = '';
      msg.textContent = r.line ? `${name}:${r.line}: ${r.error}` : `Columns: ${r.error}`;
      if (!replace) current = -1;
      else if (current >= 0) { soundings.splice(current, 1); current = -1; }
      renderSoundings();
      schedule();
      return;
    }
    state.data = { name, text, readings: r.readings, left: new Set() };
    lastResult = null;
    if (!(replace && current >= 0)) {
      soundings.push(null);
      current = soundings.length - 1;
    }
    saveWork();
    $('sample').disabled = false;
    msg.className = 'ok';
    msg.textContent = `${name}: ${r.readings.length} readings.`;
    $('invert').disabled = false;
    keepCurrent();
    renderSoundings();
    schedule();
  }

  function readFile(file) {
    const reader = new FileReader();
    reader.onload = () => loadData(file.name, String(reader.result));
    reader.onerror = () => { $('data-message').textContent = `${file.name}: cannot read the file.`; };
    reader.readAsText(file);
  }
  $('data-file').addEventListener('change', (e) => { if (e.target.files[0]) readFile(e.target.files[0]); });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files[0]) readFile(e.dataTransfer.files[0]);
  });
  drop.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); $('data-file').click(); } });
  $('columns').addEventListener('change', () => { if (lastFile) loadData(lastFile.name, lastFile.text, true); });

  // ---- The inversion ----------------------------------------------------------------

  // The inversion's options, as the libraries read them (request_from_json).
  function invertOptions() {
    const layers = $('layers').value;
    const o = layers === 'smooth' ? { smooth: true, array: state.array }
      : { layers: layers === 'model' ? state.rho.length : layers === 'auto' ? 'auto' : Number(layers), array: state.array };
    const error = decimal($('default-error').value);
    if (Number.isFinite(error) && error !== DEFAULTS.error) o.error = error;
    const columns = $('columns').value.trim();
    if (columns) o.columns = columns;
    if ($('segment-shift').checked) o.segment_shift = true;
    const value = (name) => (name[0] === 'h' ? state.thk : state.rho)[Number(name.replace(/^\D+/, '')) - 1];
    if (layers === 'model') {
      // The table's model is the inversion's start, as vescurve-invert --start takes one.
      state.rho.forEach((r, k) => { if (!state.fixed.has('rho' + (k + 1))) (o.start ??= {})['rho' + (k + 1)] = r; });
      state.thk.forEach((h, k) => { if (!state.fixed.has('h' + (k + 1))) (o.start ??= {})['h' + (k + 1)] = h; });
    }
    for (const name of state.fixed) if (value(name) !== undefined) (o.fix ??= {})[name] = value(name);
    for (const name of state.bounded) if (value(name) !== undefined) (o.bounds ??= {})[name] = [value(name) / 2, value(name) * 2];
    return JSON.stringify(o);
  }

  function showResult(r, started, readings) {
    $('progress').hidden = true;
    $('invert').disabled = false;
    if (r.error) {
      $('invert-message').textContent = `The inversion failed: ${r.error}`;
      return;
    }
    const json = JSON.parse(r.json);
    $('inversion-report').textContent = r.report;
    $('inversion-json').textContent = r.json;
    $('invert-message').textContent = `Done in ${(performance.now() - started).toFixed(0)} ms: ${json.layers.length} layers, ` +
      `chi2/N ${Number(json.chi2_per_n.toPrecision(4))}, RMS misfit ${Number(json.rms_percent.toPrecision(4))}%.`;
    state.fit = { values: r.fitted, json, readings };
    window.vescurveInversionMs = performance.now() - started;
    $('use-fit').hidden = false;
    $('export-fit').hidden = false;
    lastResult = { r, left: [...state.data.left] };
    saveWork();
    schedule();
  }

  // ---- The work kept over a reload ----------------------------------------------------

  // The data file, the readings left out, fix and bound, the inversion's
  // settings and its last result stay in the browser's storage; "New" forgets them.
  const WORK = 'vescurve-work';
  let lastResult = null;
  function saveWork() {
    if (restoring) return;
    const work = {
      data: state.data && !state.data.station ? { name: state.data.name, text: state.data.text, left: [...state.data.left] } : null,
      columns: $('columns').value, fixed: [...state.fixed], bounded: [...state.bounded], layers: $('layers').value,
      error: $('default-error').value, segmentShift: $('segment-shift').checked,
      result: state.data && !state.data.station ? lastResult : null,
    };
    try { localStorage.setItem(WORK, JSON.stringify(work)); } catch (e) { /* full or refused: the work is not kept */ }
  }
  let restoring = false;
  function restoreWork() {
    let work = null;
    try { work = JSON.parse(localStorage.getItem(WORK) || 'null'); } catch (e) { work = null; }
    if (!work || typeof work !== 'object') return;
    restoring = true;
    try {
      if (typeof work.columns === 'string') $('columns').value = work.columns;
      if (typeof work.error === 'string') $('default-error').value = work.error;
      if (typeof work.layers === 'string' && [...$('layers').options].some((o) => o.value === work.layers)) $('layers').value = work.layers;
      $('segment-shift').checked = work.segmentShift === true;
      const names = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string' && /^(rho|h)\d+$/.test(x)) : []);
      state.fixed = new Set(names(work.fixed));
      state.bounded = new Set(names(work.bounded));
      if (work.data && typeof work.data.text === 'string' && typeof work.data.name === 'string') {
        loadData(work.data.name, work.data.text);
        if (state.data) {
          for (const i of Array.isArray(work.data.left) ? work.data.left : [])
            if (Number.isInteger(i) && i >= 0 && i < state.data.readings.length) state.data.left.add(i);
          const r = work.result && work.result.r;
          if (r && typeof r.json === 'string' && !r.error && Array.isArray(r.fitted)) {
            const left = new Set(work.result.left);
            showResult(r, performance.now(), state.data.readings.filter((x, i) => !left.has(i)));
            $('invert-message').textContent = 'The last inversion, kept from your last visit.';
          }
          $('data-message').textContent += ' Kept from your last visit ("New" forgets it).';
        }
      }
    } finally {
      restoring = false;
    }
    renderModelTable();
  }
  $('new-work').addEventListener('click', () => {
    try { localStorage.removeItem(WORK); } catch (e) { /* nothing kept */ }
    state.data = state.fit = state.posterior = null;
    lastResult = null;
    soundings.length = 0;
    current = -1;
    renderSoundings();
    state.fixed.clear();
    state.bounded.clear();
    lastFile = null;
    for (const id of ['inversion-report', 'inversion-json', 'sample-report', 'sample-json', 'invert-message', 'data-message'])
      $(id).textContent = '';
    $('use-fit').hidden = $('export-fit').hidden = true;
    $('invert').disabled = $('sample').disabled = true;
    renderModelTable();
    schedule();
  });

  // The data as the inversion takes them: the file's text, or with readings
  // left out the others, written in full (shortest round-trip numbers, so the
  // same doubles) under a header naming their columns.
  function dataText() {
    if (!state.data.left.size) return state.data.text;
    const key = SECOND[state.array];
    const head = (state.array === 'schlumberger' ? 'ab2' : 'a') + (key ? ' ' + key : '') + ' rhoa err\n';
    return head + kept().map(([a, b, r, e]) => [a, ...(key ? [b] : []), r, e].join(' ')).join('\n') + '\n';
  }
  const kept = () => state.data.readings.filter((x, i) => !state.data.left.has(i));

  // Runs vc_invert or vc_sample (kind) in the worker, its progress on the bar,
  // then done(result, started); where no worker starts, here.
  function run(kind, button, message, options, done) {
    if (!state.data) return;
    const started = performance.now();
    const text = dataText(), readings = kept();
    const focused = document.activeElement === $(button);
    const finish = (r) => { done(r, started, readings); if (focused) $(button).focus(); };
    $(button).disabled = true;
    $('progress').hidden = false;
    $('progress').value = 0;
    $('invert-message').textContent = message;
    const here = () => {
      const pt = cstring(text), pa = cstring(options);
      const r = JSON.parse(M.UTF8ToString((kind === 'sample' ? M._vc_sample : M._vc_invert)(pt, pa)));
      M._free(pt);
      M._free(pa);
      finish(r);
    };
    const w = getWorker();
    if (!w) return setTimeout(here, 0);
    w.onmessage = (e) => {
      if (e.data.warm !== undefined) window.vescurveWorkerWarm = e.data.warm;
      else if (e.data.progress !== undefined) $('progress').value = window.vescurveProgress = e.data.progress;
      else finish(e.data);
    };
    // A page opened from the disk may not start workers: then here, at once.
    w.onerror = (e) => { e.preventDefault(); worker = false; here(); };
    w.postMessage({ kind, text, options });
  }

  let worker = null;
  function getWorker() {
    if (worker !== null) return worker;
    try {
      worker = new Worker('worker.js');
      worker.onmessage = (e) => { if (e.data.warm !== undefined) window.vescurveWorkerWarm = e.data.warm; };
      worker.postMessage({ kind: 'warm' });
    } catch (e) { worker = false; }
    return worker;
  }

  $('invert').addEventListener('click', () => run('invert', 'invert', 'Inverting…', invertOptions(), showResult));
  // The worker loads, compiles and warms its module while the page is idle,
  // so that a first inversion waits for none of it.
  setTimeout(getWorker, 0);

  // ---- The posterior ----------------------------------------------------------------

  // The sampler's options, as the libraries read them (sample_request_from_json).
  function sampleOptions() {
    const o = { array: state.array, samples: Math.max(100, Math.round(Number($('samples').value) || 5000)) };
    const columns = $('columns').value.trim();
    if (columns) o.columns = columns;
    if ($('segment-shift').checked) o.segment_shift = true;
    return JSON.stringify(o);
  }

  function showPosterior(r, started) {
    $('progress').hidden = true;
    $('sample').disabled = false;
    if (r.error) {
      $('invert-message').textContent = `The sampling failed: ${r.error}`;
      return;
    }
    const json = JSON.parse(r.json);
    state.posterior = json.posterior;
    $('sample-report').textContent = r.report;
    $('sample-json').textContent = r.json;
    const likeliest = json.posterior.layer_count.reduce((a, b) => (b.probability > a.probability ? b : a));
    $('invert-message').textContent = `Sampled in ${(performance.now() - started).toFixed(0)} ms: ${json.kept} models kept, ` +
      `most often ${likeliest.layers} layers (${(100 * likeliest.probability).toFixed(0)}%).`;
    window.vescurveSampleMs = performance.now() - started;
    schedule();
  }

  $('sample').addEventListener('click', () => run('sample', 'sample', 'Sampling…', sampleOptions(), showPosterior));

  $('use-fit').addEventListener('click', () => {
    if (!state.fit) return;
    remember();
    const L = state.fit.json.layers;
    state.rho = L.map((l) => l.resistivity);
    state.thk = L.slice(0, -1).map((l) => l.thickness);
    renderModelTable();
    schedule();
  });

  // ---- The survey --------------------------------------------------------------------

  const survey = { name: null, text: null, result: null, stations: null, selected: -1 };
  let surveyWorker = null;

  function profileOptions() {
    const o = { lateral: Number($('lateral').value), array: state.array };
    if ($('survey-smooth').checked) o.smooth = true; else o.layers = Number($('survey-layers').value);
    return JSON.stringify(o);
  }

  function loadSurvey(name, text) {
    Object.assign(survey, { name, text, result: null, stations: null, selected: -1 });
    for (const id of ['survey-report', 'survey-json']) $(id).textContent = '';
    $('section-panel').hidden = true;
    $('invert-survey').disabled = false;
    $('survey-message').textContent = `${name}: inverting…`;
    invertSurvey();
  }

  function invertSurvey() {
    if (!survey.text) return;
    const started = performance.now();
    $('invert-survey').disabled = true;
    $('survey-progress').hidden = false;
    $('survey-progress').value = 0;
    const done = (r) => {
      $('survey-progress').hidden = true;
      $('invert-survey').disabled = false;
      if (r.error) {
        survey.result = null;
        $('section-panel').hidden = true;
        $('survey-message').textContent = `${survey.name}: ${r.error}`;
        return;
      }
      survey.result = JSON.parse(r.json);
      survey.stations = r.stations;
      $('survey-report').textContent = r.report;
      $('survey-json').textContent = r.json;
      const p = survey.result;
      $('survey-message').textContent = `${survey.name}: ${p.stations.length} stations inverted in ` +
        `${(performance.now() - started).toFixed(0)} ms, chi2/N ${Number(p.chi2_per_n.toPrecision(4))}` +
        (p.lateral > 0 ? `, neighbours tied at ${p.lateral}.` : ', each station alone.');
      window.vescurveProfileMs = performance.now() - started;
      drawSection();
      if (survey.selected >= 0 && survey.selected < p.stations.length) selectStation(survey.selected, false);
    };
    // A worker of its own, so that a sounding's inversion may run beside it.
    if (surveyWorker === null) {
      try { surveyWorker = new Worker('worker.js'); } catch (e) { surveyWorker = false; }
    }
    const w = surveyWorker;
    const here = () => {
      const pt = cstring(survey.text), pa = cstring(profileOptions());
      const r = JSON.parse(M.UTF8ToString(M._vc_invert_profile(pt, pa)));
      M._free(pt);
      M._free(pa);
      done(r);
    };
    if (!w) return setTimeout(here, 0);
    w.onmessage = (e) => {
      if (e.data.progress !== undefined) $('survey-progress').value = e.data.progress;
      else done(e.data);
    };
    w.onerror = (e) => { e.preventDefault(); surveyWorker = false; here(); };
    w.postMessage({ kind: 'profile', text: survey.text, options: profileOptions() });
  }

  // Colours of log10 rho from blue (conductive) to brown (resistive).
  const STOPS = [[8, 48, 107], [33, 113, 181], [107, 174, 214], [199, 233, 192], [253, 174, 107], [217, 72, 1], [127, 39, 4]];
  function colour(f) {
    const t = Math.min(1, Math.max(0, f)) * (STOPS.length - 1), i = Math.min(STOPS.length - 2, Math.floor(t)), u = t - i;
    return `rgb(${STOPS[i].map((c, k) => Math.round(c + u * (STOPS[i + 1][k] - c))).join(',')})`;
  }

  // The section, built element by element: station names reach the page as text only.
  function drawSection() {
    const svgNS = 'http://www.w3.org/2000/svg';
    const root = $('section');
    root.replaceChildren();
    const el = (name, attrs, parent = root) => {
      const e = document.createElementNS(svgNS, name);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
      parent.appendChild(e);
      return e;
    };
    const text = (x, y, t, attrs = {}, parent = root) => { const e = el('text', { x, y, ...attrs }, parent); e.textContent = t; return e; };
    const st = survey.result.stations;
    const W2 = 960, H2 = 380, L = 62, R = 110, T = 34, B = 44;
    const xs = st.map((s) => s.x), tops = st.map((s) => s.elevation);
    const deepest = Math.max(...st.map((s) => s.investigation_depth));
    const bottom = Math.min(...tops.map((t) => t - 1.25 * deepest));
    const gap = (i, j) => (xs[j] > xs[i] ? (xs[j] - xs[i]) / 2 : deepest / 10 || 1);
    const left = xs.map((x, i) => x - (i > 0 ? gap(i - 1, i) : (st.length > 1 ? gap(0, 1) : deepest / 10 || 1)));
    const right = xs.map((x, i) => x + (i + 1 < st.length ? gap(i, i + 1) : (st.length > 1 ? gap(i - 1, i) : deepest / 10 || 1)));
    const x0 = Math.min(...left), x1 = Math.max(...right), y1 = Math.max(...tops) + 0.08 * (Math.max(...tops) - bottom);
    const px = (x) => L + (x - x0) / (x1 - x0) * (W2 - L - R), py = (y) => T + (y1 - y) / (y1 - bottom) * (H2 - T - B);
    const rhos = st.flatMap((s) => s.layers.map((l) => Math.log10(l.resistivity)));
    const lo = Math.floor(Math.min(...rhos) * 2) / 2, hi = Math.max(lo + 0.5, Math.ceil(Math.max(...rhos) * 2) / 2);
    el('rect', { width: W2, height: H2, fill: 'white' });
    st.forEach((s, i) => {
      s.layers.forEach((l, k) => {
        const top = s.elevation - l.depth, base = k + 1 < s.layers.length ? top - l.thickness : bottom;
        const y2 = Math.max(base, bottom);
        if (!(y2 < top)) return;
        const r = el('rect', { x: px(left[i]), y: py(top), width: px(right[i]) - px(left[i]) + 0.5, height: py(y2) - py(top) + 0.5,
          fill: colour((Math.log10(l.resistivity) - lo) / (hi - lo)) });
        const t = document.createElementNS(svgNS, 'title');
        t.textContent = `${s.name}: ρ${k + 1} ${Number(l.resistivity.toPrecision(4))} Ω·m` +
          (k + 1 < s.layers.length ? `, ${Number(l.depth.toPrecision(4))} to ${Number((l.depth + l.thickness).toPrecision(4))} m` : `, below ${Number(l.depth.toPrecision(4))} m`);
        r.appendChild(t);
      });
      const doi = s.elevation - s.investigation_depth;
      if (doi > bottom)
        el('rect', { x: px(left[i]), y: py(doi), width: px(right[i]) - px(left[i]) + 0.5, height: py(bottom) - py(doi), fill: 'white', 'fill-opacity': 0.55 });
    });
    el('polyline', { points: st.map((s) => `${px(s.x)},${py(s.elevation)}`).join(' '), fill: 'none', stroke: 'black', 'stroke-width': 2 });
    // Axes.
    el('rect', { x: L, y: T, width: W2 - L - R, height: H2 - T - B, fill: 'none', stroke: '#333' });
    const ticks = (a, b, n) => { const step = Math.pow(10, Math.floor(Math.log10((b - a) / n))); const s2 = [1, 2, 5, 10].map((m) => m * step).find((m) => (b - a) / m <= n); const out = []; for (let v = Math.ceil(a / s2) * s2; v <= b; v += s2) out.push(Number(v.toPrecision(6))); return out; };
    for (const v of ticks(x0, x1, 8)) { el('line', { x1: px(v), x2: px(v), y1: H2 - B, y2: H2 - B + 5, stroke: '#333' }); text(px(v), H2 - B + 18, String(v), { 'text-anchor': 'middle', 'font-size': 12 }); }
    for (const v of ticks(bottom, y1, 6)) { el('line', { x1: L - 5, x2: L, y1: py(v), y2: py(v), stroke: '#333' }); text(L - 8, py(v) + 4, String(v), { 'text-anchor': 'end', 'font-size': 12 }); }
    text((L + W2 - R) / 2, H2 - 8, 'distance (m)', { 'text-anchor': 'middle', 'font-size': 13 });
    text(14, (T + H2 - B) / 2, 'elevation (m)', { 'text-anchor': 'middle', 'font-size': 13, transform: `rotate(-90 14 ${(T + H2 - B) / 2})` });
    // The colour bar.
    const bx = W2 - R + 24, bw = 16;
    for (let j = 0; j < 40; ++j)
      el('rect', { x: bx, y: T + (H2 - T - B) * (1 - (j + 1) / 40), width: bw, height: (H2 - T - B) / 40 + 0.5, fill: colour((j + 0.5) / 40) });
    for (let v = Math.ceil(lo); v <= hi; ++v) text(bx + bw + 4, T + (H2 - T - B) * (1 - (v - lo) / (hi - lo)) + 4, String(Math.pow(10, v)), { 'font-size': 11 });
    text(bx - 6, T - 10, 'ρ (Ω·m)', { 'font-size': 12 });
    // The stations, each a button.
    st.forEach((s, i) => {
      const g = el('g', { class: 'station', tabindex: 0, role: 'button', 'aria-pressed': i === survey.selected, 'data-index': i });
      el('path', { d: `M${px(s.x) - 7},${py(s.elevation) - 14} h14 l-7,12 z`, fill: 'black' }, g);
      el('rect', { x: px(s.x) - 11, y: py(s.elevation) - 26, width: 22, height: 28, fill: 'transparent' }, g);
      const label = document.createElementNS(svgNS, 'title');
      label.textContent = `station ${s.name}, x ${s.x}: chi2/N ${Number(s.chi2_per_n.toPrecision(3))}`;
      g.appendChild(label);
      g.setAttribute('aria-label', `station ${s.name}`);
      if (st.length <= 40) text(px(s.x), py(s.elevation) - 18, s.name, { 'text-anchor': 'start', 'font-size': 10, transform: `rotate(-45 ${px(s.x)} ${py(s.elevation) - 18})` }, g);
    });
    $('section-panel').hidden = false;
  }

  // A station's readings and fit in the sounding's plot, its model in the table.
  function selectStation(i, focus = true) {
    const s = survey.result.stations[i], own = survey.stations[i];
    survey.selected = i;
    remember();
    keepCurrent();
    current = -1;
    renderSoundings();
    const second = SECOND[state.array];
    const head = (state.array === 'schlumberger' ? 'ab2' : 'a') + (second ? ' ' + second : '') + ' rhoa err\n';
    const text = head + own.readings.map(([a, b, r, e]) => [a, ...(second ? [b] : []), r, e].join(' ')).join('\n') + '\n';
    lastFile = null;
    $('columns').value = '';
    state.data = { name: `${survey.name}, station ${s.name}`, text, readings: own.readings, left: new Set(), station: true };
    state.fit = { values: own.fitted, json: s, readings: own.readings };
    state.posterior = null;
    state.rho = s.layers.map((l) => l.resistivity);
    state.thk = s.layers.slice(0, -1).map((l) => l.thickness);
    for (const id of ['inversion-report', 'inversion-json', 'sample-report', 'sample-json', 'invert-message']) $(id).textContent = '';
    $('use-fit').hidden = true;
    $('export-fit').hidden = true;
    $('invert').disabled = $('sample').disabled = false;
    const msg = $('data-message');
    msg.className = 'ok';
    msg.textContent = `Station ${s.name} of ${survey.name}: ${own.readings.length} readings and the profile's fit, chi2/N ${Number(s.chi2_per_n.toPrecision(4))}.`;
    for (const g of $('section').querySelectorAll('.station')) g.setAttribute('aria-pressed', String(Number(g.dataset.index) === i));
    renderModelTable();
    schedule();
    if (focus) $('section').querySelector(`.station[data-index="${i}"]`)?.focus();
  }

  $('section').addEventListener('click', (e) => {
    const g = e.target.closest('.station');
    if (g) selectStation(Number(g.dataset.index));
  });
  $('section').addEventListener('keydown', (e) => {
    const g = e.target.closest('.station');
    if (g && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); selectStation(Number(g.dataset.index)); }
  });
  $('survey-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => loadSurvey(file.name, String(reader.result));
    reader.onerror = () => { $('survey-message').textContent = `${file.name}: cannot read the file.`; };
    reader.readAsText(file);
  });
  $('lateral').addEventListener('input', () => { $('lateral-value').textContent = $('lateral').value; });
  $('lateral').addEventListener('change', invertSurvey);
  $('survey-layers').addEventListener('change', invertSurvey);
  $('survey-smooth').addEventListener('change', () => { $('survey-layers').disabled = $('survey-smooth').checked; invertSurvey(); });
  $('invert-survey').addEventListener('click', invertSurvey);

  // ---- Exports ------------------------------------------------------------------------

  function save(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }
  $('export-result').addEventListener('click', () => save('vescurve.out', new Blob([resultFile(state.rho, state.thk)], { type: 'text/plain' })));
  $('export-csv').addEventListener('click', () => {
    if (!shown) return status('There is no curve to export: the array cannot take these spacings.');
    const key = SECOND[shown.array];
    let csv = (shown.array === 'schlumberger' ? 'ab2' : 'a') + (key ? ',' + key : '') + ',rhoa\n';
    shown.spacingText.forEach((a, i) => { csv += a + (key ? ',' + shown.second : '') + ',' + shown.text[i] + '\n'; });
    save('vescurve-curve.csv', new Blob([csv], { type: 'text/csv' }));
  });
  $('export-model').addEventListener('click', () => {
    const m = { rho: state.rho, thk: state.thk, array: state.array };
    if (SECOND[state.array]) m[SECOND[state.array]] = state.second;
    save('vescurve-model.json', new Blob([JSON.stringify(m) + '\n'], { type: 'application/json' }));
  });
  $('export-report').addEventListener('click', () => save('vescurve-report.txt', new Blob([$('inversion-report').textContent], { type: 'text/plain' })));
  $('export-json').addEventListener('click', () => save('vescurve-inversion.json', new Blob([$('inversion-json').textContent], { type: 'application/json' })));
  $('export-fitted').addEventListener('click', () => {
    if (!state.fit || !state.data) return;
    const key = SECOND[state.array];
    let csv = (state.array === 'schlumberger' ? 'ab2' : 'a') + (key ? ',' + key : '') + ',rhoa,err,fitted\n';
    state.fit.readings.forEach(([a, b, r, e], i) => { csv += [a, ...(key ? [b] : []), r, e, state.fit.values[i]].join(',') + '\n'; });
    save('vescurve-fit.csv', new Blob([csv], { type: 'text/csv' }));
  });
  // A model saved by "Model as JSON" loads back, checked as a link's model is.
  $('load-model').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (!file) return;
    file.text().then((text) => {
      let m = null;
      try { m = JSON.parse(text); } catch (err) { m = null; }
      const ok = m && Array.isArray(m.rho) && Array.isArray(m.thk) && m.thk.length === m.rho.length - 1 &&
        [...m.rho, ...m.thk].every((v) => typeof v === 'number' && Number.isFinite(v) && v > 0) &&
        (m.array === undefined || ARRAYS[m.array]) && curve(m.rho, m.thk, 'schlumberger', [10], [0]).text;
      if (!ok) return status(`${file.name} is not a model saved by this page: {"rho": [...], "thk": [...], "array": ...}.`);
      remember();
      state.rho = m.rho.slice();
      state.thk = m.thk.slice();
      state.array = m.array || 'schlumberger';
      const key = SECOND[state.array];
      state.second = key && Number.isFinite(m[key]) ? m[key] : key === 'n' ? 1 : 0;
      renderModelTable();
      renderArrayChoice();
      schedule();
    });
    e.target.value = '';
  });
  // The picture as it opens alone: a title (the data's name, or the model),
  // the plot without its invisible drag handles, and the model as a line of
  // text under it; its size and a sans-serif font.  Built as elements, so
  // that a file's name is text, never markup.
  function svgText() {
    const NS = 'http://www.w3.org/2000/svg';
    const out = document.createElementNS(NS, 'svg');
    const top = 30, bottom = 30;
    for (const [k, v] of [['xmlns', NS], ['width', W], ['height', H + top + bottom], ['viewBox', `0 0 ${W} ${H + top + bottom}`],
                          ['font-family', 'DejaVu Sans, Arial, Helvetica, sans-serif']]) out.setAttribute(k, String(v));
    const text = (y, words, size) => {
      const t = document.createElementNS(NS, 'text');
      t.setAttribute('x', '12');
      t.setAttribute('y', String(y));
      t.setAttribute('font-size', String(size));
      t.textContent = words;
      out.appendChild(t);
    };
    const model = `ρ ${state.rho.map(four).join(', ')} Ω·m; h ${state.thk.map(four).join(', ') || '-'} m; ${state.array}` +
      (SECOND[state.array] ? `, ${SECOND[state.array]} ${state.second}` : '');
    text(20, state.data ? state.data.name : 'vescurve model', 15);
    const g = document.createElementNS(NS, 'g');
    g.setAttribute('transform', `translate(0 ${top})`);
    for (const child of plot.childNodes) if (!(child.classList && child.classList.contains('handle'))) g.appendChild(child.cloneNode(true));
    out.appendChild(g);
    text(H + top + 20, `the model: ${model}` + (state.fit ? `; the fit: ρ ${state.fit.json.layers.map((l) => four(l.resistivity)).join(', ')} Ω·m` : ''), 13);
    return new XMLSerializer().serializeToString(out);
  }
  $('export-svg').addEventListener('click', () => save('vescurve.svg', new Blob([svgText()], { type: 'image/svg+xml' })));
  $('export-png').addEventListener('click', () => {
    const img = new Image();
    img.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = 2 * W;
      canvas.height = 2 * (H + 60);
      canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((b) => save('vescurve.png', b), 'image/png');
    };
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svgText());
  });

  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  document.addEventListener('keydown', (e) => {
    // A text field keeps its own undo.
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.target.matches('input[type="text"], input:not([type]), textarea')) return;
    const key = e.key.toLowerCase();
    if (key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); } else if (key === 'y' || (key === 'z' && e.shiftKey)) { e.preventDefault(); redo(); }
  });
  // Back and Forward go through the model's steps.
  window.addEventListener('popstate', () => {
    state.array = 'schlumberger';
    readQuery();
    renderModelTable();
    renderArrayChoice();
    schedule();
  });

  $('default-error').value = String(DEFAULTS.error);
  for (const id of ['columns', 'default-error', 'layers', 'segment-shift']) $(id).addEventListener('change', () => saveWork());
  $('default-error').addEventListener('input', () => {
    const v = decimal($('default-error').value);
    $('default-error').setAttribute('aria-invalid', String(!(v > 0)));
  });
  readQuery();
  renderUndo();
  renderModelTable();
  restoreWork();
  renderArrayChoice();
  draw();
  document.body.dataset.ready = 'true';
})();
