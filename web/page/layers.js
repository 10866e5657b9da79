// The fit's layers as a table for people, from the inversion's JSON: each
// quantity at four significant digits with its one verdict, as the
// program's report gives it: its 68% interval where resolved, its range
// over the equivalent models where those were sought, or words.
import { four } from './format.js';

// The table's columns: the JSON's quantity and its heading.
export const QUANTITIES = [['resistivity', 'ρ (Ω·m)'], ['thickness', 'h (m)'], ['depth', 'depth to top (m)'],
  ['conductance', 'S = h/ρ (S)'], ['transverse_resistance', 'T = h·ρ (Ω·m²)']];

// The columns of a fit's table: QUANTITIES, and a joint fit's chargeability.
export const quantitiesOf = (json) => (json.layers.length && json.layers[0].chargeability !== undefined
  ? [...QUANTITIES, ['chargeability', 'm (mV/V)']] : QUANTITIES);

// A quantity of a layer in words: "20 (18 – 22)", "4894 (at its limit)",
// "10 (equiv. 2.12 – 34)", "10 (not resolved)", "5 (fixed)", or "" where
// the layer has none (the basement's thickness).
export function layerCell(layer, q) {
  if (typeof layer[q] !== 'number') return '';
  const v = four(layer[q]), span = (i) => `${four(i[0])} – ${four(i[1])}`;
  switch (layer.verdict && layer.verdict[q]) {
    case 'fixed': return q === 'depth' && layer[q] === 0 ? '0' : `${v} (fixed)`;
    case 'at limit': return `${v} (at its limit)`;
    case 'range': return layer.ranges && layer.ranges[q] ? `${v} (equiv. ${span(layer.ranges[q])})` : `${v} (equiv.)`;
    case 'resolved': return `${v} (${span(layer[q + '_interval'])})`;
    case 'not resolved': return `${v} (not resolved)`;
    // A joint fit's chargeability carries its 68% interval, without a verdict.
    default: return q === 'chargeability' && Array.isArray(layer.chargeability_interval) ? `${v} (${span(layer[q + '_interval'])})` : v;
  }
}

// The rows of the table: [layer's name, its cells with their verdicts].
export function layerRows(json) {
  return json.layers.map((l, k) => [k + 1 === json.layers.length ? `${k + 1} (basement)` : String(k + 1),
    quantitiesOf(json).map(([q]) => [layerCell(l, q), (l.verdict && l.verdict[q]) || ''])]);
}

// The fit's depth of investigation in words, or '' where it has none:
// "depth of investigation: likely 41.2 m, possible 63.5 m" (below them the
// data barely see the layers).
export function doiText(json) {
  const d = json && json.doi;
  if (!d || !(Number.isFinite(d.likely) && d.likely > 0)) return '';
  const possible = Number.isFinite(d.possible) && d.possible > 0 ? `, possible ${four(d.possible)} m` : '';
  return `depth of investigation: likely ${four(d.likely)} m${possible}`;
}

// The table element, rebuilt from the JSON (or emptied without one).
export function renderLayerTable(table, json) {
  const cell = (tag, text, attrs = {}) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    e.textContent = text;
    return e;
  };
  if (!json) { table.replaceChildren(); table.hidden = true; return; }
  const head = document.createElement('tr');
  head.append(cell('th', 'layer', { scope: 'col' }), ...quantitiesOf(json).map(([, h]) => cell('th', h, { scope: 'col' })));
  const rows = layerRows(json).map(([name, cells]) => {
    const tr = document.createElement('tr');
    tr.append(cell('th', name, { scope: 'row' }), ...cells.map(([text, verdict]) => cell('td', text, verdict ? { 'data-verdict': verdict } : {})));
    return tr;
  });
  const caption = cell('caption', 'The fitted layers: each value with its 68% interval, its range over the equivalent models, or why it has none');
  const thead = document.createElement('thead'), tbody = document.createElement('tbody');
  thead.append(head);
  tbody.append(...rows);
  const parts = [caption, thead, tbody], doi = doiText(json);
  if (doi) {
    const foot = document.createElement('tfoot'), tr = document.createElement('tr');
    tr.append(cell('td', doi, { colspan: String(quantitiesOf(json).length + 1), class: 'doi' }));
    foot.append(tr);
    parts.push(foot);
  }
  table.replaceChildren(...parts);
  table.hidden = false;
}
