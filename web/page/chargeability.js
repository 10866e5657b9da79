// The chargeability's panel, under the curve when the sounding carries
// apparent chargeability: the readings' m_a with their errors (a reading
// left out hollow), the fit's m_a at each reading, a branch for each MN/2
// (or n), and the model's curve, in mV/V against the curve's spacings.
// Every value comes from the libraries (the file's reader, the joint fit,
// the model's apparent chargeability); this module draws them.
import { label, ticks } from './scale.js';
import { el, polyline } from './svg.js';

// The panel's figure: readings ([[s1, s2, ...], ...]) with ma ([[ma, err],
// ...]), left (the set of those left out), the fit ({readings, ma}) or
// null, and the model's curve ({spacings, values}) or null, on the curve's
// decades xr of spacing, in geometry g; null without chargeability.
export function chargeabilityFigure(readings, ma, left, fit, curve, xr, g, spacingName) {
  if (!ma) return null;
  // The legend under the axes' labels, as many entries a row as fit across.
  const items = [['#ff7f0e', 'readings'], ...(curve ? [['#2c2c2c', "the model's curve"]] : []), ...(fit ? [['#d62728', 'the fit']] : [])];
  const FS = g.FS, per = 190 * FS / 12, across = Math.max(1, Math.floor((g.C.x1 - g.C.x0) / per));
  const box = { x0: g.C.x0, x1: g.C.x1, y0: 16, y1: 200 }, W = g.W, H = box.y1 + 2 * FS + 22 + Math.ceil(items.length / across) * (FS + 8);
  const values = ma.flatMap(([v, e]) => [v - e, v + e]).concat(fit ? fit.ma : [], curve ? curve.values : []).filter(Number.isFinite);
  const lo = Math.min(0, ...values), hi = Math.max(lo + 1, ...values);
  const sx = (a) => box.x0 + (Math.log10(a) - xr[0]) / (xr[1] - xr[0]) * (box.x1 - box.x0);
  const sy = (v) => box.y1 - (v - lo) / (hi - lo) * (box.y1 - box.y0);
  const nodes = [el('rect', { width: W, height: H, fill: 'white' }),
    el('rect', { x: box.x0, y: box.y0, width: box.x1 - box.x0, height: box.y1 - box.y0, fill: 'none', stroke: '#888' })];
  for (let e = xr[0]; e <= xr[1]; ++e) {
    const x = sx(Math.pow(10, e));
    nodes.push(el('line', { x1: x, x2: x, y1: box.y0, y2: box.y1, stroke: '#ddd' }),
      el('text', { x, y: box.y1 + 16, 'text-anchor': 'middle', 'font-size': FS }, [label(e)]));
  }
  for (const v of ticks(lo, hi, 5)) {
    nodes.push(el('line', { x1: box.x0, x2: box.x1, y1: sy(v), y2: sy(v), stroke: '#ddd' }),
      el('text', { x: box.x0 - 6, y: sy(v) + 4, 'text-anchor': 'end', 'font-size': FS }, [String(v)]));
  }
  const mid = (box.y0 + box.y1) / 2;
  nodes.push(el('text', { x: (box.x0 + box.x1) / 2, y: box.y1 + 36, 'text-anchor': 'middle', 'font-size': FS + 1 }, [`${spacingName} (m)`]),
    el('text', { transform: `translate(${box.x0 - 50} ${mid}) rotate(-90)`, 'text-anchor': 'middle', 'font-size': FS + 1 }, ['mₐ (mV/V)']));
  if (curve) nodes.push(polyline(curve.spacings.map((a, i) => [sx(a), sy(curve.values[i])]), { class: 'ma-curve', stroke: '#2c2c2c', 'stroke-width': 2 }));
  readings.forEach(([a], i) => {
    const [v, e] = ma[i], x = sx(a), out = left.has(i);
    nodes.push(el('line', { x1: x, x2: x, y1: sy(v - e), y2: sy(v + e), stroke: '#ff7f0e', ...(out ? { 'stroke-dasharray': '2 2' } : {}) }),
      el('circle', { class: 'ma-reading' + (out ? ' left-out' : ''), 'data-i': i, cx: x, cy: sy(v), r: out ? 4 : 3.5,
        fill: out ? 'white' : '#ff7f0e', stroke: '#ff7f0e', 'stroke-width': 1.5 },
      [el('title', {}, [`${a} m: mₐ ${v} mV/V${out ? ' (left out)' : ''}`])]));
  });
  if (fit) {
    // A branch for each MN/2 (or n), in order of spacing; one reading a mark.
    const branches = new Map();
    fit.readings.forEach(([a, b], i) => { if (!branches.has(b)) branches.set(b, []); branches.get(b).push([a, fit.ma[i]]); });
    for (const [b, pts] of branches) {
      const at = pts.sort((p, q) => p[0] - q[0]).map(([a, v]) => [sx(a), sy(v)]);
      // Its values as the joint fit gave them, for whoever reads the picture's source.
      const said = pts.map(([, v]) => String(v)).join(' ');
      nodes.push(at.length > 1 ? polyline(at, { class: 'ma-fit', 'data-second': b, 'data-ma': said, stroke: '#d62728', 'stroke-width': 2, 'stroke-dasharray': '6 3' })
        : el('path', { class: 'ma-fit', 'data-second': b, 'data-ma': said, d: `M${at[0][0] - 7},${at[0][1]}h14`, stroke: '#d62728', 'stroke-width': 2.5 }));
    }
  }
  items.forEach(([c, words], i) => {
    const x = box.x0 + 8 + per * (i % across), y = box.y1 + 2 * FS + 22 + (Math.floor(i / across) + 1) * (FS + 8) - 8;
    nodes.push(el('line', { x1: x, x2: x + 20, y1: y - 4, y2: y - 4, stroke: c, 'stroke-width': 2 }),
      el('text', { class: 'legend', x: x + 26, y, 'font-size': FS }, [words]));
  });
  return { nodes, viewBox: `0 0 ${W} ${H}` };
}
