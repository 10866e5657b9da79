// An area survey: its stations inverted together, tied along their
// triangulation, in a worker of its own, and one map of a quantity the user
// names, drawn as the library computed it: a cell for each node of its
// grid that carries a value (none outside the stations or below their depth
// of investigation), the survey's outline and its stations marked.
import { $ } from './dom.js';
import { counted, four } from './format.js';
import { client, library } from './module.js';
import { colour } from './scale.js';
import { el, points } from './svg.js';
import { profileOptions } from './survey.js';

const worker = client(library, 'worker.js');
const area = { name: '', text: '' };

// The map's figure: cells coloured by log10 of the value over its range
// (the value itself where some are 0 or below), the outline and the
// stations, a station whose data do not reach the quantity hollow.
export function mapFigure(m) {
  const W = 640, H = 520, pad = 40, legend = 40;
  const xs = m.outline.map((p) => p[0]), ys = m.outline.map((p) => p[1]);
  const [xa, xb, ya, yb] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const scale = Math.min((W - 2 * pad) / Math.max(xb - xa, 1e-9), (H - 2 * pad - legend) / Math.max(yb - ya, 1e-9));
  const X = (x) => pad + (x - xa) * scale, Y = (y) => H - pad - (y - ya) * scale;
  const seen = m.value.filter((v) => v !== null);
  const logs = seen.every((v) => v > 0), f = (v) => (logs ? Math.log10(v) : v);
  const lo = Math.min(...seen.map(f)), hi = Math.max(...seen.map(f)), span = hi > lo ? hi - lo : 1;
  const out = [], half = (m.step * scale) / 2;
  for (let j = 0; j < m.ny; ++j) {
    for (let i = 0; i < m.nx; ++i) {
      const v = m.value[j * m.nx + i];
      if (v === null) continue;
      out.push(el('rect', { class: 'area-cell', x: (X(m.x0 + i * m.step) - half).toFixed(1), y: (Y(m.y0 + j * m.step) - half).toFixed(1),
        width: (2 * half).toFixed(2), height: (2 * half).toFixed(2), fill: colour((f(v) - lo) / span) }));
    }
  }
  out.push(el('polyline', { class: 'area-outline', fill: 'none', stroke: '#333', points: points(m.outline.map(([x, y]) => [X(x), Y(y)])) }));
  m.stations.forEach((s) => out.push(el('circle', { class: s.seen ? 'area-station' : 'area-station unseen', cx: X(s.x).toFixed(1), cy: Y(s.y).toFixed(1),
    r: 3, fill: s.seen ? '#111' : 'white', stroke: '#111' })));
  const range = seen.length ? `${four(logs ? 10 ** lo : lo)} to ${four(logs ? 10 ** hi : hi)}, blue to brown` : 'no cell the data see';
  out.push(el('text', { x: pad, y: 22 }, [`${m.title}: ${range}`]));
  return out;
}

function showArea(r, started) {
  if (r.error) {
    $('area-map').toggleAttribute('hidden', true);
    $('area-json').textContent = '';
    $('area-message').textContent = `${area.name}: ${r.error}`;
    return;
  }
  const a = JSON.parse(r.json);
  $('area-json').textContent = r.json;
  $('area-message').textContent = `${area.name}: ${counted(a.stations.length, 'station')} and ${counted(a.edges.length, 'tie')} inverted in ` +
    `${(performance.now() - started).toFixed(0)} ms, chi2/N ${four(a.chi2_per_n)}.`;
  $('area-map').replaceChildren(...(r.map ? mapFigure(r.map) : []));
  // An SVG element takes its hidden attribute, not the property.
  $('area-map').toggleAttribute('hidden', !r.map);
}

// The area on screen inverted again, with the survey's settings and the map named.
export function invertArea() {
  if (!area.text) return;
  const started = performance.now();
  $('area-message').textContent = `${area.name}: inverting…`;
  worker.request('area', { text: area.text, options: profileOptions(), format: $('survey-format').value, quantity: $('area-quantity').value.trim() })
    .then((r) => showArea(r, started));
}

export function loadArea(name, text) {
  Object.assign(area, { name, text });
  invertArea();
}
