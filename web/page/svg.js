// Pictures built element by element: every value is an attribute or a
// text node, never markup.
const NS = 'http://www.w3.org/2000/svg';

// An SVG element with its attributes, in order, and its children (elements or text).
export function el(name, attrs = {}, children = []) {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  e.append(...children);
  return e;
}

// Points as the attribute of a polyline, to a tenth.
export const points = (pts) => pts.map(([x, y]) => x.toFixed(1) + ',' + y.toFixed(1)).join(' ');

// A line through points that takes no pointer.
export const polyline = (pts, attrs) => el('polyline', { fill: 'none', 'pointer-events': 'none', ...attrs, points: points(pts) });
