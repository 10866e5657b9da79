// Scales and ticks of the pictures, and their colours: numbers in, numbers
// and words out.

const log10 = Math.log10;

// The decades [a, b] that hold lo..hi, at least one.
export function decades(lo, hi) {
  const a = Math.floor(log10(lo));
  let b = Math.ceil(log10(hi));
  if (b <= a) b = a + 1;
  return [a, b];
}

// The staircase's depth decades: from a decade above the first interface
// to twice the deepest, of a model's thicknesses thk and a fit's layers
// ({depth, thickness}, the basement last), so that a thin layer has its
// height and a shallow model is not drawn to the spacings' reach; a
// half-space on the decades otherwise (the spacings').
export function depthDecades(thk, fitLayers, otherwise, doi = null) {
  const z = [];
  thk.reduce((d, h) => { z.push(d + h); return d + h; }, 0);
  for (const l of (fitLayers || []).slice(0, -1)) z.push(l.depth + l.thickness);
  const finite = z.filter((d) => Number.isFinite(d) && d > 0);
  // Deep enough to show the fit's depth of investigation, with a little below it.
  const seen = doi && Number.isFinite(doi.possible) && doi.possible > 0 ? 1.2 * doi.possible : 0;
  return finite.length ? decades(Math.min(...finite) / 10, Math.max(2 * Math.max(...finite), seen)) : otherwise;
}

// Log-log axes over a box: xr and yr in decades, y up (or down, flipY);
// sx, sy to the picture and ix, iy back.
export function axis(box, xr, yr, flipY) {
  const sx = (v) => box.x0 + (log10(v) - xr[0]) / (xr[1] - xr[0]) * (box.x1 - box.x0);
  const sy = flipY ? (v) => box.y0 + (log10(v) - yr[0]) / (yr[1] - yr[0]) * (box.y1 - box.y0)
                   : (v) => box.y1 - (log10(v) - yr[0]) / (yr[1] - yr[0]) * (box.y1 - box.y0);
  const ix = (px) => Math.pow(10, xr[0] + (px - box.x0) / (box.x1 - box.x0) * (xr[1] - xr[0]));
  const iy = flipY ? (py) => Math.pow(10, yr[0] + (py - box.y0) / (box.y1 - box.y0) * (yr[1] - yr[0]))
                   : (py) => Math.pow(10, yr[0] + (box.y1 - py) / (box.y1 - box.y0) * (yr[1] - yr[0]));
  return { sx, sy, ix, iy, xr, yr, box };
}

// The label of decade e: 0.01 .. 10000 written out, beyond that 1e5.
// Written from the exponent, not from Math.pow, whose 1e-4 is 0.00009999999999999999.
export function label(e) {
  if (Math.abs(e) > 4) return '1e' + e;
  return e >= 0 ? '1' + '0'.repeat(e) : '0.' + '0'.repeat(-e - 1) + '1';
}

// Linear ticks over a..b, at most about n, at 1, 2 or 5 times a power of
// ten; for any finite range, even one narrower than the doubles' spacing
// there (elevations of 1e18): each tick is counted from the first, never
// stepped onto the last, and ticks that round alike are one.  An empty or
// non-finite range has its one end, or none.
export function ticks(a, b, n) {
  if (!(Number.isFinite(a) && Number.isFinite(b) && n >= 1)) return [];
  if (!(b > a)) return a === b ? [a] : [];
  const step = Math.pow(10, Math.floor(log10((b - a) / n)));
  const s = [1, 2, 5, 10].map((m) => m * step).find((m) => (b - a) / m <= n);
  const out = [];
  const first = Math.ceil(a / s);
  for (let i = 0; i <= n + 1; ++i) {
    const v = Number(((first + i) * s).toPrecision(6));
    if (v > b) break;
    if (v >= a && out[out.length - 1] !== v) out.push(v);
  }
  return out;
}

// Colours of a fraction (log10 rho over its range) from blue (conductive) to brown (resistive).
const STOPS = [[8, 48, 107], [33, 113, 181], [107, 174, 214], [199, 233, 192], [253, 174, 107], [217, 72, 1], [127, 39, 4]];
export function colour(f) {
  const t = Math.min(1, Math.max(0, f)) * (STOPS.length - 1), i = Math.min(STOPS.length - 2, Math.floor(t)), u = t - i;
  return `rgb(${STOPS[i].map((c, k) => Math.round(c + u * (STOPS[i + 1][k] - c))).join(',')})`;
}
