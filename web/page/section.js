// The survey's section, from the profile's result to SVG elements: each
// station's layers in colour against distance and elevation, below the
// depth of investigation veiled, and each station a button.  Station names
// reach the picture as text only.
import { colour, ticks } from './scale.js';
import { digits } from './format.js';
import { el } from './svg.js';

const W = 960, H = 380, L = 62, R = 110, T = 34, B = 44;

// Each station's cell: from halfway to the neighbour before to halfway to the one after.
function cells(st, deepest) {
  const xs = st.map((s) => s.x);
  const alone = deepest / 10 || 1;
  const gap = (i, j) => (xs[j] > xs[i] ? (xs[j] - xs[i]) / 2 : alone);
  const left = xs.map((x, i) => x - (i > 0 ? gap(i - 1, i) : (st.length > 1 ? gap(0, 1) : alone)));
  const right = xs.map((x, i) => x + (i + 1 < st.length ? gap(i, i + 1) : (st.length > 1 ? gap(i - 1, i) : alone)));
  return { left, right };
}

function layerTitle(s, l, k) {
  return `${s.name}: ρ${k + 1} ${digits(l.resistivity, 4)} Ω·m` +
    (k + 1 < s.layers.length ? `, ${digits(l.depth, 4)} to ${digits(l.depth + l.thickness, 4)} m` : `, below ${digits(l.depth, 4)} m`);
}

// The colour bar of log10 rho (or rhoa: label) from lo to hi, its decades labelled.
function colourBar(lo, hi, label = 'ρ (Ω·m)') {
  const bx = W - R + 24, bw = 16, out = [];
  for (let j = 0; j < 40; ++j)
    out.push(el('rect', { x: bx, y: T + (H - T - B) * (1 - (j + 1) / 40), width: bw, height: (H - T - B) / 40 + 0.5, fill: colour((j + 0.5) / 40) }));
  for (let v = Math.ceil(lo); v <= hi; ++v) out.push(el('text', { x: bx + bw + 4, y: T + (H - T - B) * (1 - (v - lo) / (hi - lo)) + 4, 'font-size': 11 }, [String(Math.pow(10, v))]));
  out.push(el('text', { x: bx - 6, y: T - 10, 'font-size': 12 }, [label]));
  return out;
}

// The narrowest the section may be drawn, in CSS pixels: its text at 11 px
// at least (the station names' 10 units) and each station's button a 44 px
// target (its cell, the narrowest one).  A narrower screen scrolls it.
export function sectionMinWidth(st) {
  const deepest = Math.max(...st.map((s) => s.investigation_depth));
  const { left, right } = cells(st, deepest);
  const x0 = Math.min(...left), x1 = Math.max(...right);
  const narrowest = Math.min(...left.map((l, i) => (right[i] - l) / (x1 - x0) * (W - L - R)));
  return Math.min(8000, Math.ceil(Math.max(W * 11 / 10, W * 44 / Math.max(narrowest, 1e-9))));
}

// The section of a profile's stations (the result's "stations"), station selected pressed.
export function sectionFigure(st, selected) {
  const tops = st.map((s) => s.elevation);
  const deepest = Math.max(...st.map((s) => s.investigation_depth));
  const bottom = Math.min(...tops.map((t) => t - 1.25 * deepest));
  const { left, right } = cells(st, deepest);
  const x0 = Math.min(...left), x1 = Math.max(...right), y1 = Math.max(...tops) + 0.08 * (Math.max(...tops) - bottom);
  const px = (x) => L + (x - x0) / (x1 - x0) * (W - L - R), py = (y) => T + (y1 - y) / (y1 - bottom) * (H - T - B);
  const rhos = st.flatMap((s) => s.layers.map((l) => Math.log10(l.resistivity)));
  const lo = Math.floor(Math.min(...rhos) * 2) / 2, hi = Math.max(lo + 0.5, Math.ceil(Math.max(...rhos) * 2) / 2);
  const nodes = [el('rect', { width: W, height: H, fill: 'white' })];
  st.forEach((s, i) => {
    s.layers.forEach((l, k) => {
      const top = s.elevation - l.depth, base = k + 1 < s.layers.length ? top - l.thickness : bottom;
      const y2 = Math.max(base, bottom);
      if (!(y2 < top)) return;
      nodes.push(el('rect', { x: px(left[i]), y: py(top), width: px(right[i]) - px(left[i]) + 0.5, height: py(y2) - py(top) + 0.5,
        fill: colour((Math.log10(l.resistivity) - lo) / (hi - lo)) }, [el('title', {}, [layerTitle(s, l, k)])]));
    });
    const doi = s.elevation - s.investigation_depth;
    if (doi > bottom)
      nodes.push(el('rect', { x: px(left[i]), y: py(doi), width: px(right[i]) - px(left[i]) + 0.5, height: py(bottom) - py(doi), fill: 'white', 'fill-opacity': 0.55 }));
  });
  nodes.push(el('polyline', { points: st.map((s) => `${px(s.x)},${py(s.elevation)}`).join(' '), fill: 'none', stroke: 'black', 'stroke-width': 2 }),
    el('rect', { x: L, y: T, width: W - L - R, height: H - T - B, fill: 'none', stroke: '#333' }));
  for (const v of ticks(x0, x1, 8))
    nodes.push(el('line', { x1: px(v), x2: px(v), y1: H - B, y2: H - B + 5, stroke: '#333' }), el('text', { x: px(v), y: H - B + 18, 'text-anchor': 'middle', 'font-size': 12 }, [String(v)]));
  for (const v of ticks(bottom, y1, 6))
    nodes.push(el('line', { x1: L - 5, x2: L, y1: py(v), y2: py(v), stroke: '#333' }), el('text', { x: L - 8, y: py(v) + 4, 'text-anchor': 'end', 'font-size': 12 }, [String(v)]));
  nodes.push(el('text', { x: (L + W - R) / 2, y: H - 8, 'text-anchor': 'middle', 'font-size': 13 }, ['distance (m)']),
    el('text', { x: 14, y: (T + H - B) / 2, 'text-anchor': 'middle', 'font-size': 13, transform: `rotate(-90 14 ${(T + H - B) / 2})` }, ['elevation (m)']),
    ...colourBar(lo, hi));
  st.forEach((s, i) => {
    const x = px(s.x), y = py(s.elevation);
    const g = el('g', { class: 'station', tabindex: 0, role: 'button', 'aria-pressed': i === selected, 'data-index': i }, [
      el('path', { d: `M${x - 7},${y - 14} h14 l-7,12 z`, fill: 'black' }),
      // The button's target: the station's whole cell across, 44 units down from above its mark.
      el('rect', { x: px(left[i]), y: y - 30, width: px(right[i]) - px(left[i]), height: 44, fill: 'transparent' }),
      el('title', {}, [`station ${s.name}, x ${s.x}: chi2/N ${digits(s.chi2_per_n, 3)}`])]);
    g.setAttribute('aria-label', `station ${s.name}`);
    if (st.length <= 40) g.append(el('text', { x, y: y - 18, 'text-anchor': 'start', 'font-size': 10, transform: `rotate(-45 ${x} ${y - 18})` }, [s.name]));
    nodes.push(g);
  });
  return nodes;
}

// The survey's readings as a pseudo-section, on the section's distances (so
// that the two line up): each station's readings down its cell, by spacing
// on a log scale (shortest at the top), apparent resistivity in colour.
// readings: each station's [[s1, s2, rhoa, err], ...], in the result's order.
export function readingsFigure(st, readings, spacingName) {
  const deepest = Math.max(...st.map((s) => s.investigation_depth));
  const { left, right } = cells(st, deepest);
  const x0 = Math.min(...left), x1 = Math.max(...right);
  const all = readings.flat().filter(([a, , v]) => a > 0 && v > 0 && Number.isFinite(a) && Number.isFinite(v));
  if (!all.length) return null;
  const la = all.map(([a]) => Math.log10(a)), lv = all.map(([, , v]) => Math.log10(v));
  const a0 = Math.floor(Math.min(...la) * 2) / 2, a1 = Math.max(a0 + 0.5, Math.ceil(Math.max(...la) * 2) / 2);
  const lo = Math.floor(Math.min(...lv) * 2) / 2, hi = Math.max(lo + 0.5, Math.ceil(Math.max(...lv) * 2) / 2);
  const px = (x) => L + (x - x0) / (x1 - x0) * (W - L - R), py = (la) => T + (la - a0) / (a1 - a0) * (H - T - B);
  const nodes = [el('rect', { width: W, height: H, fill: 'white' })];
  st.forEach((s, i) => {
    // A reading's cell: halfway (in log spacing) to its neighbours' spacings.
    const at = [...new Set((readings[i] || []).map(([a]) => a).filter((a) => a > 0 && Number.isFinite(a)))].sort((p, q) => p - q).map(Math.log10);
    const edge = (j) => (j <= 0 ? Math.max(a0, at[0] - (at.length > 1 ? (at[1] - at[0]) / 2 : 0.25))
      : j >= at.length ? Math.min(a1, at[at.length - 1] + (at.length > 1 ? (at[at.length - 1] - at[at.length - 2]) / 2 : 0.25))
        : (at[j - 1] + at[j]) / 2);
    for (const [a, b, v] of readings[i] || []) {
      if (!(a > 0 && v > 0 && Number.isFinite(a) && Number.isFinite(v))) continue;
      const j = at.indexOf(Math.log10(a));
      nodes.push(el('rect', { class: 'survey-reading', x: px(left[i]), y: py(edge(j)), width: px(right[i]) - px(left[i]) + 0.5,
        height: py(edge(j + 1)) - py(edge(j)) + 0.5, fill: colour((Math.log10(v) - lo) / (hi - lo)) },
      [el('title', {}, [`${s.name}: ${spacingName} ${a} m${b ? `, ${b}` : ''}: ρa ${v} Ω·m`])]));
    }
  });
  nodes.push(el('rect', { x: L, y: T, width: W - L - R, height: H - T - B, fill: 'none', stroke: '#333' }));
  for (const v of ticks(x0, x1, 8))
    nodes.push(el('line', { x1: px(v), x2: px(v), y1: H - B, y2: H - B + 5, stroke: '#333' }), el('text', { x: px(v), y: H - B + 18, 'text-anchor': 'middle', 'font-size': 12 }, [String(v)]));
  for (let e = Math.ceil(a0); e <= a1; ++e)
    nodes.push(el('line', { x1: L - 5, x2: L, y1: py(e), y2: py(e), stroke: '#333' }), el('text', { x: L - 8, y: py(e) + 4, 'text-anchor': 'end', 'font-size': 12 }, [String(Math.pow(10, e))]));
  nodes.push(el('text', { x: (L + W - R) / 2, y: H - 8, 'text-anchor': 'middle', 'font-size': 13 }, ['distance (m)']),
    el('text', { x: 14, y: (T + H - B) / 2, 'text-anchor': 'middle', 'font-size': 13, transform: `rotate(-90 14 ${(T + H - B) / 2})` }, [`${spacingName} (m), down`]),
    el('text', { x: L, y: T - 12, 'font-size': 13 }, ['the readings: apparent resistivity']),
    ...colourBar(lo, hi, 'ρa (Ω·m)'));
  return nodes;
}
