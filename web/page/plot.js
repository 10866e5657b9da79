// The sounding's pictures, from the page's state to SVG elements: the
// curve with the readings and the fit, the model's staircase beside it,
// each reading's misfit under it, and dipole data as pseudo-sections.
import { axis, colour, label } from './scale.js';
import { digits, four } from './format.js';
import { el, polyline } from './svg.js';

// Side by side, or on a narrow screen (a parent narrower than 600 px) the
// staircase below the curve; text of at least 11 px on the screen,
// whatever the picture's scale (width: the picture's on the screen).
export function geometry(parentWidth, width) {
  const narrow = parentWidth < 600;
  const [W, H] = narrow ? [480, 860] : [960, 440];
  const unitsPerPixel = W / Math.max(1, width || W);
  return {
    W, H, unitsPerPixel, FS: Math.max(12, Math.ceil(11.5 * unitsPerPixel)),
    // The right edges leave room for a label such as "10000" centred on them.
    C: narrow ? { x0: 70, x1: 448, y0: 20, y1: 380 } : { x0: 70, x1: 600, y0: 20, y1: 380 },
    S: narrow ? { x0: 70, x1: 448, y0: 450, y1: 810 } : { x0: 690, x1: 928, y0: 20, y1: 380 },
  };
}

// The box of axes a, its decades' lines and labels, minor ticks at 2 and 5.
function frame(a, xlabel, ylabel, FS) {
  const { box, xr, yr } = a;
  const out = [el('rect', { x: box.x0, y: box.y0, width: box.x1 - box.x0, height: box.y1 - box.y0, fill: 'none', stroke: '#888' })];
  for (let e = xr[0]; e <= xr[1]; ++e) {
    const x = a.sx(Math.pow(10, e));
    out.push(el('line', { x1: x, x2: x, y1: box.y0, y2: box.y1, stroke: '#ddd' }),
      el('text', { x, y: box.y1 + 16, 'text-anchor': 'middle', 'font-size': FS }, [label(e)]));
    for (const m of e < xr[1] ? [2, 5] : []) {
      const xm = a.sx(m * Math.pow(10, e));
      out.push(el('line', { class: 'minor', x1: xm, x2: xm, y1: box.y1 - 5, y2: box.y1, stroke: '#888' }));
    }
  }
  for (let e = yr[0]; e <= yr[1]; ++e) {
    const y = a.sy(Math.pow(10, e));
    out.push(el('line', { x1: box.x0, x2: box.x1, y1: y, y2: y, stroke: '#ddd' }),
      el('text', { x: box.x0 - 6, y: y + 4, 'text-anchor': 'end', 'font-size': FS }, [label(e)]));
    for (const m of e < yr[1] ? [2, 5] : []) {
      const ym = a.sy(m * Math.pow(10, e));
      out.push(el('line', { class: 'minor', x1: box.x0, x2: box.x0 + 5, y1: ym, y2: ym, stroke: '#888' }));
    }
  }
  out.push(el('text', { x: (box.x0 + box.x1) / 2, y: box.y1 + 36, 'text-anchor': 'middle', 'font-size': FS + 1 }, [xlabel]),
    el('text', { transform: `translate(${box.x0 - 50} ${(box.y0 + box.y1) / 2}) rotate(-90)`, 'text-anchor': 'middle', 'font-size': FS + 1 }, [ylabel]));
  return out;
}

// A legend in the corner of the curve's box that covers the fewest of the
// points (the readings, in the picture's units), the top right on a tie:
// items [colour, dash or 'dot', words].
function legend(items, C, FS, points = []) {
  if (!items.length) return [];
  const k = FS / 12, wide = 210 * k, step = 16 * k, high = items.length * step + 6;
  const corners = [[C.x1 - 10 - wide, C.y0 + 4], [C.x0 + 4, C.y0 + 4], [C.x1 - 10 - wide, C.y1 - 4 - high], [C.x0 + 4, C.y1 - 4 - high]];
  const covered = ([x, y]) => points.filter(([px, py]) => px >= x - 4 && px <= x + wide + 4 && py >= y - 4 && py <= y + high + 4).length;
  const [bx, by] = corners.reduce((best, c) => (covered(c) < covered(best) ? c : best));
  const g = el('g', { class: 'legend-box', 'pointer-events': 'none' }, [el('rect', { x: bx, y: by, width: wide, height: high,
    fill: 'white', 'fill-opacity': 0.85, stroke: '#ccc' })]);
  items.forEach(([c, dash, words], i) => {
    const y = by + step * (i + 1), x0 = bx + 6;
    g.append(dash === 'dot' ? el('circle', { cx: x0 + 10, cy: y - 4 * k, r: 3.5, fill: c })
      : el('line', { x1: x0, x2: x0 + 20, y1: y - 4 * k, y2: y - 4 * k, stroke: c, 'stroke-width': 2, ...(dash ? { 'stroke-dasharray': dash } : {}) }),
    el('text', { class: 'legend', x: x0 + 26, y, 'font-size': FS }, [words]));
  });
  return [g];
}

// The colours of a sounding's segments (its MN/2 or n values), the first
// the readings' blue; more segments than colours share them in turn.
const SEGMENT_COLOURS = ['#1f77b4', '#9467bd', '#17becf', '#8c564b', '#e377c2', '#7f7f7f', '#bcbd22'];

// Each reading's segment: its index among the sounding's second values, in order.
function segmentsOf(readings) {
  const seconds = [...new Set(readings.map(([, b]) => b))].sort((p, q) => p - q);
  return { seconds, of: (b) => seconds.indexOf(b) };
}

// The readings with their error bars (a reading left out hollow, a click
// on it leaves it out or takes it back), then the fit, a branch for each
// MN/2 (or n): segments are not joined across.
function readingsAndFit(state, ca) {
  const out = [];
  if (state.data) {
    const seg = segmentsOf(state.data.readings);
    state.data.readings.forEach(([a, b, r, e], i) => {
      const x = ca.sx(a), left = state.data.left.has(i), c = SEGMENT_COLOURS[seg.of(b) % SEGMENT_COLOURS.length];
      out.push(el('line', { x1: x, x2: x, y1: ca.sy(r * Math.exp(-e)), y2: ca.sy(r * Math.exp(e)), stroke: c, ...(left ? { 'stroke-dasharray': '2 2' } : {}) }),
        // A reading is a switch: in the inversion or left out, by a click or by Enter or Space.
        el('circle', { class: 'reading' + (left ? ' left-out' : ''), 'data-i': i, 'data-segment': seg.of(b), cx: x, cy: ca.sy(r), r: left ? 4 : 3.5,
          fill: left ? 'white' : c, stroke: c, 'stroke-width': 1.5, style: 'cursor: pointer', tabindex: 0, role: 'switch',
          'aria-checked': String(!left), 'aria-label': `reading ${i + 1}: ${a} m, ${r} Ω·m, ${left ? 'left out of' : 'in'} the inversion` },
        [el('title', {}, [`${a} m: ${r} Ω·m${left ? ' (left out)' : ''}; a click ${left ? 'takes it back' : 'leaves it out'}`])]));
    });
  }
  if (state.fit) {
    const branches = new Map();
    state.fit.readings.forEach(([a, b], i) => { if (!branches.has(b)) branches.set(b, []); branches.get(b).push([a, state.fit.values[i]]); });
    for (const [b, pts] of branches) {
      pts.sort((p, q) => p[0] - q[0]);
      const at = pts.map(([a, v]) => [ca.sx(a), ca.sy(v)]);
      // A branch of one reading is a mark across it: a line of one point draws nothing.
      out.push(at.length > 1 ? polyline(at, { class: 'fit-branch', 'data-second': b, stroke: '#d62728', 'stroke-width': 2, 'stroke-dasharray': '6 3' })
        : el('path', { class: 'fit-branch', 'data-second': b, d: `M${at[0][0] - 7},${at[0][1]}h14`, stroke: '#d62728', 'stroke-width': 2.5 }));
    }
  }
  return out;
}

// The model's staircase (resistivity across, depth down) and its handles, each a slider: a layer's resistivity, an
// interface's depth.  On a narrow screen (a finger's) a handle is at least
// 44 px across, whatever the plot's scale.
function staircase(state, sa, g) {
  // The staircase's decades: of depth (down) and of resistivity (across).
  const xr = sa.yr, yr = sa.xr, top = Math.pow(10, xr[0]), bottom = Math.pow(10, xr[1]);
  const clampD = (d) => Math.min(Math.max(d, top), bottom);
  const grip = g.W < 960 ? Math.max(14, 44 * g.unitsPerPixel) : 14;
  const pts = [], handles = [];
  let depth = 0;
  for (let k = 0; k < state.rho.length; ++k) {
    const from = clampD(k === 0 ? top : depth);
    const to = k < state.thk.length ? clampD(depth + state.thk[k]) : bottom;
    const x = sa.sx(state.rho[k]);
    pts.push([x, sa.sy(from)], [x, sa.sy(to)]);
    handles.push(el('rect', { class: 'handle', id: `handle-rho-${k}`, 'data-drag': 'rho', 'data-k': k, tabindex: 0, role: 'slider',
      'aria-label': `resistivity of layer ${k + 1}`, 'aria-valuenow': four(state.rho[k]), 'aria-valuetext': `${four(state.rho[k])} ohm-m`,
      'aria-valuemin': four(Math.pow(10, yr[0])), 'aria-valuemax': four(Math.pow(10, yr[1])), x: x - grip / 2, y: sa.sy(from),
      // The basement's handle is a whole grip tall, however little of it the depths show.
      width: grip, height: Math.max(k === state.thk.length ? grip : 4, sa.sy(to) - sa.sy(from)), fill: 'transparent', style: 'cursor: ew-resize' }));
    if (k < state.thk.length) {
      depth += state.thk[k];
      const y = sa.sy(clampD(depth));
      const xa = Math.min(x, sa.sx(state.rho[k + 1])), xb = Math.max(x, sa.sx(state.rho[k + 1]));
      handles.push(el('rect', { class: 'handle', id: `handle-h-${k}`, 'data-drag': 'depth', 'data-k': k, tabindex: 0, role: 'slider',
        'aria-label': `depth to the bottom of layer ${k + 1}`, 'aria-valuenow': four(depth), 'aria-valuetext': `${four(depth)} m`,
        'aria-valuemin': four(state.thk.slice(0, k).reduce((a, b) => a + b, 0)), 'aria-valuemax': four(bottom),
        x: xa - grip / 2, y: y - grip / 2, width: xb - xa + grip, height: grip, fill: 'transparent', style: 'cursor: ns-resize' }));
    }
  }
  return { line: polyline(pts, { stroke: '#2ca02c', 'stroke-width': 2.5 }), handles };
}

// The staircase shaded below the fit's depth of investigation: light from
// the likely depth, darker from the possible one (as vescurve-invert --plot
// shades it), each named.
function belowInvestigation(doi, sa, clampD, bottom, FS) {
  if (!doi) return [];
  const { x0, x1 } = sa.box, out = [];
  for (const [z, what] of [[doi.likely, 'likely'], [doi.possible, 'possible']]) {
    if (!(Number.isFinite(z) && z > 0) || clampD(z) >= bottom) continue;
    const y = sa.sy(clampD(z));
    out.push(el('rect', { class: 'doi-shade', 'data-doi': what, x: x0, y, width: x1 - x0, height: Math.max(0, sa.sy(bottom) - y),
      fill: '#7f7f7f', 'fill-opacity': 0.18, stroke: 'none' }, [el('title', {}, [`below the ${what} depth of investigation, ${four(z)} m`])]),
    // The likely depth named at the right, the possible one at the left (they
    // may lie close), each on a white halo over the staircase.
    el('text', { class: 'doi-label', x: what === 'likely' ? x1 - 4 : x0 + 4, y: y + FS, 'text-anchor': what === 'likely' ? 'end' : 'start',
      'font-size': FS, fill: '#444', stroke: 'white', 'stroke-width': 3, 'paint-order': 'stroke' }, [`${what} DOI ${four(z)} m`]));
  }
  return out;
}

// The posterior's 16..84% band of rho and its median down the depth grid,
// and the fitted model, each layer's 68% interval of rho a band.
function bands(state, sa, FS) {
  // The staircase's decades: of depth (down) and of resistivity (across).
  const xr = sa.yr, yr = sa.xr, top = Math.pow(10, xr[0]), bottom = Math.pow(10, xr[1]);
  const clampD = (d) => Math.min(Math.max(d, top), bottom);
  const clampR = (r) => sa.sx(Math.min(Math.max(r, Math.pow(10, yr[0])), Math.pow(10, yr[1])));
  const out = [];
  if (state.posterior) {
    const q = state.posterior.rho_quantiles, ds = state.posterior.depth;
    const band = ds.map((d, i) => [clampR(q['16'][i]), sa.sy(clampD(d))])
      .concat(ds.map((d, i) => [clampR(q['84'][i]), sa.sy(clampD(d))]).reverse());
    out.push(el('polygon', { id: 'posterior-band', points: band.map((p) => p.join(',')).join(' '), fill: '#6baed6', 'fill-opacity': 0.35, stroke: 'none' }),
      polyline(ds.map((d, i) => [clampR(q['50'][i]), sa.sy(clampD(d))]), { id: 'posterior-median', stroke: '#08519c', 'stroke-width': 1.5 }));
  }
  if (state.fit) out.push(...belowInvestigation(state.fit.json.doi, sa, clampD, bottom, FS));
  if (state.fit) {
    const L = state.fit.json.layers, fpts = [];
    const band = el('g', { id: 'fit-band', fill: '#ff9896', 'fill-opacity': 0.45, stroke: 'none' });
    L.forEach((l, k) => {
      const from = clampD(k === 0 ? top : l.depth), to = k + 1 < L.length ? clampD(l.depth + l.thickness) : bottom;
      const [lo, hi] = l.resistivity_interval;
      band.append(el('rect', { x: clampR(lo), y: sa.sy(from), width: Math.max(1, clampR(hi) - clampR(lo)), height: Math.max(0, sa.sy(to) - sa.sy(from)) }));
      fpts.push([clampR(l.resistivity), sa.sy(from)], [clampR(l.resistivity), sa.sy(to)]);
    });
    out.push(band, polyline(fpts, { id: 'fit-model', stroke: '#d62728', 'stroke-width': 2, 'stroke-dasharray': '6 3' }));
  }
  return out;
}

// The plot's elements: the curve c of the model at spacings sp (named
// spacingName) on decades xr (spacings) and yr (resistivity), the staircase
// on yr across and zr (depth) down, in geometry g; and the staircase's
// axes, for dragging.
export function plotFigure(state, c, sp, spacingName, { xr, yr, zr }, g) {
  const ca = axis(g.C, xr, yr, false), sa = axis(g.S, yr, zr, true);
  const stairs = staircase(state, sa, g);
  // The readings' entries: one, or one a segment, named by its MN/2 or n.
  const seg = state.data && segmentsOf(state.data.readings);
  const readingItems = !state.data ? [] : seg.seconds.length < 2 ? [['#1f77b4', 'dot', 'readings']]
    : seg.seconds.map((b, i) => [SEGMENT_COLOURS[i % SEGMENT_COLOURS.length], 'dot', `readings at ${state.array === 'schlumberger' ? 'MN/2' : 'n'} ${b}`]);
  const items = [...(state.fit ? [['#2c2c2c', '', 'the model\'s curve and layers'], ['#d62728', '6 3', 'the fit']]
    : state.data ? [['#2c2c2c', '', 'the model\'s curve']] : []), ...readingItems];
  const points = state.data ? state.data.readings.map(([a, , r]) => [ca.sx(a), ca.sy(r)]) : [];
  const nodes = [el('rect', { width: g.W, height: g.H, fill: 'white' }), ...frame(ca, `${spacingName} (m)`, 'ρa (Ω·m)', g.FS),
    ...readingsAndFit(state, ca), polyline(sp.map((a, i) => [ca.sx(a), ca.sy(c.values[i])]), { stroke: '#2c2c2c', 'stroke-width': 2 }),
    ...frame(sa, 'ρ (Ω·m)', 'depth (m)', g.FS), ...bands(state, sa, g.FS), stairs.line, ...legend(items, g.C, g.FS, points), ...stairs.handles];
  return { nodes, sa };
}

// The misfit of each reading to the model, (ln rhoa - ln model) / error
// (the libraries' misfit mf), under the curve, on the curve's decades xr;
// null without a fit, or where the model has no misfit.
export function residualsFigure(state, mf, xr, g) {
  if (!state.fit || !mf || mf.error) return null;
  const Wr = g.W, Hr = 130, FS = g.FS, box = { x0: g.C.x0, x1: g.C.x1, y0: 12, y1: 100 };
  // A reading the model cannot reach has no finite misfit: drawn at the edge.
  const res = mf.readings.map(([a], i) => [a, mf.residuals[i] === null ? -Infinity : -mf.residuals[i]]);
  const m = Math.max(3, Math.min(1e3, Math.ceil(Math.max(...res.map(([, z]) => Math.abs(z))))));
  const sx = (a) => box.x0 + (Math.log10(a) - xr[0]) / (xr[1] - xr[0]) * (box.x1 - box.x0);
  const sy = (z) => box.y0 + (m - z) / (2 * m) * (box.y1 - box.y0);
  const mid = (box.y0 + box.y1) / 2;
  const nodes = [el('rect', { width: Wr, height: Hr, fill: 'white' }),
    el('rect', { x: box.x0, y: box.y0, width: box.x1 - box.x0, height: box.y1 - box.y0, fill: 'none', stroke: '#888' }),
    ...[-1, 1].map((z) => el('line', { x1: box.x0, x2: box.x1, y1: sy(z), y2: sy(z), stroke: '#bbb', 'stroke-dasharray': '4 3' })),
    el('line', { x1: box.x0, x2: box.x1, y1: sy(0), y2: sy(0), stroke: '#888' }),
    ...[-m, 0, m].map((z) => el('text', { x: box.x0 - 6, y: sy(z) + 4, 'text-anchor': 'end', 'font-size': FS }, [String(z)])),
    el('text', { x: 14, y: mid, 'font-size': FS, 'text-anchor': 'middle', transform: `rotate(-90 14 ${mid})` }, ['misfit (σ)']),
    ...res.map(([a, z]) => el('circle', { class: 'residual', cx: sx(a), cy: sy(Math.max(-m, Math.min(m, z))), r: 3, fill: '#d62728' })),
    el('text', { x: (box.x0 + box.x1) / 2, y: Hr - 8, 'font-size': FS, 'text-anchor': 'middle' }, ['each reading\'s misfit in its errors, (ln ρa − ln model) / error'])];
  return { nodes, viewBox: `0 0 ${Wr} ${Hr}` };
}

// Dipole data of several n as pseudo-sections, the readings' and the fit's
// side by side: a across (log), n down, rho_a in colour on one scale; null
// for other arrays or data of one n.
export function pseudoFigure(state, FS) {
  const dipole = state.array === 'dipole-dipole' || state.array === 'pole-dipole';
  const ns = state.data ? [...new Set(state.data.readings.map(([, n]) => n))].sort((x, y) => x - y) : [];
  if (!dipole || ns.length < 2) return null;
  const as = [...new Set(state.data.readings.map(([a]) => a))].sort((x, y) => x - y);
  const fitted = new Map();
  if (state.fit) state.fit.readings.forEach(([a, n], i) => fitted.set(`${a} ${n}`, state.fit.values[i]));
  const values = [...state.data.readings.map(([, , v]) => v), ...fitted.values()].map(Math.log10);
  const lo = Math.min(...values), hi = Math.max(lo + 1e-9, ...values);
  const Wp = 960, Hp = 40 + 22 * ns.length + 40, depth = 22 * ns.length;
  const la = as.map(Math.log10), half = as.length > 1 ? (la[la.length - 1] - la[0]) / (as.length - 1) / 2 : 0.5;
  const nodes = [el('rect', { width: Wp, height: Hp, fill: 'white' })];
  for (const [x0, x1, title] of [[70, 430, 'readings'], [500, 860, state.fit ? 'fit' : 'fit (after an inversion)']]) {
    const sx = (l) => x0 + (l - (la[0] - half)) / (la[la.length - 1] - la[0] + 2 * half) * (x1 - x0);
    nodes.push(el('text', { x: (x0 + x1) / 2, y: 16, 'text-anchor': 'middle', 'font-size': FS }, [title]));
    const cells = title === 'readings' ? state.data.readings.map(([a, n, v]) => [a, n, v]) : [...fitted].map(([k, v]) => [...k.split(' ').map(Number), v]);
    for (const [a, n, v] of cells) {
      const i = as.indexOf(a), row = ns.indexOf(n);
      const left = i > 0 ? (la[i - 1] + la[i]) / 2 : la[i] - half, right = i + 1 < as.length ? (la[i] + la[i + 1]) / 2 : la[i] + half;
      nodes.push(el('rect', { class: 'pseudo-cell', x: sx(left), y: 30 + 22 * row, width: sx(right) - sx(left) + 0.5, height: 22.5,
        fill: colour((Math.log10(v) - lo) / (hi - lo)) }, [el('title', {}, [`a ${a} m, n ${n}: ${digits(v, 5)} Ω·m`])]));
    }
    nodes.push(el('rect', { x: x0, y: 30, width: x1 - x0, height: depth, fill: 'none', stroke: '#888' }),
      ...as.map((a, i) => el('text', { x: sx(la[i]), y: 30 + depth + 16, 'text-anchor': 'middle', 'font-size': FS }, [String(a)])),
      ...ns.map((n, row) => el('text', { x: x0 - 6, y: 30 + 22 * row + 15, 'text-anchor': 'end', 'font-size': FS }, [String(n)])),
      el('text', { x: (x0 + x1) / 2, y: Hp - 4, 'text-anchor': 'middle', 'font-size': FS }, ['a (m); n down']));
  }
  for (let j = 0; j < 30; ++j)
    nodes.push(el('rect', { x: 890, y: 30 + depth * (1 - (j + 1) / 30), width: 16, height: depth / 30 + 0.5, fill: colour((j + 0.5) / 30) }));
  nodes.push(el('text', { x: 910, y: 40, 'font-size': FS }, [String(digits(Math.pow(10, hi), 3))]),
    el('text', { x: 910, y: 30 + depth, 'font-size': FS }, [String(digits(Math.pow(10, lo), 3))]),
    el('text', { x: 886, y: 20, 'font-size': FS }, ['ρa (Ω·m)']));
  return { nodes, viewBox: `0 0 ${Wp} ${Hp}` };
}
