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
export function label(e) { return Math.abs(e) <= 4 ? String(Math.pow(10, e)).replace(/^0\./, '0.') : '1e' + e; }

// Linear ticks over a..b, at most about n, at 1, 2 or 5 times a power of ten.
export function ticks(a, b, n) {
  const step = Math.pow(10, Math.floor(log10((b - a) / n)));
  const s = [1, 2, 5, 10].map((m) => m * step).find((m) => (b - a) / m <= n);
  const out = [];
  for (let v = Math.ceil(a / s) * s; v <= b; v += s) out.push(Number(v.toPrecision(6)));
  return out;
}

// Colours of a fraction (log10 rho over its range) from blue (conductive) to brown (resistive).
const STOPS = [[8, 48, 107], [33, 113, 181], [107, 174, 214], [199, 233, 192], [253, 174, 107], [217, 72, 1], [127, 39, 4]];
export function colour(f) {
  const t = Math.min(1, Math.max(0, f)) * (STOPS.length - 1), i = Math.min(STOPS.length - 2, Math.floor(t)), u = t - i;
  return `rgb(${STOPS[i].map((c, k) => Math.round(c + u * (STOPS[i + 1][k] - c))).join(',')})`;
}
