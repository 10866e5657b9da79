// The posterior's panel, from the sampler's JSON: its verdict in words
// first, then the layer count's probabilities as bars.
import { digits } from './format.js';
import { el } from './svg.js';

// The worst split R-hat and the least effective sample size over the
// reported quantities ({name: value} each), NaN where none.
function worst(json) {
  const r = Object.values(json.posterior.rhat || {}), e = Object.values(json.posterior.ess || {});
  return { rhat: r.length ? Math.max(...r) : NaN, ess: e.length ? Math.min(...e) : NaN };
}

// The verdict a reader needs before any number: whether the chains agree.
export function posteriorVerdict(json) {
  const w = worst(json);
  const figures = `worst R̂ ${digits(w.rhat, 3)}, least ESS ${Math.round(w.ess)}`;
  if (json.converged) return `The chains agree (${figures}).`;
  return `The chains disagree: run longer (${figures}; wanted R̂ ≤ 1.01 and ESS ≥ 400). ` +
    'Its bands and counts below are not yet to be trusted.';
}

// The layer count's probabilities as bars, each labelled, the most probable marked.
export function layerCountFigure(counts) {
  const W = 320, H = 130, x0 = 34, y0 = 14, y1 = 100, n = counts.length, bw = (W - x0 - 8) / Math.max(1, n);
  const top = Math.max(...counts.map((c) => c.probability), 1e-9);
  const best = counts.reduce((a, b) => (b.probability > a.probability ? b : a), counts[0]);
  const nodes = [el('rect', { width: W, height: H, fill: 'white' }),
    el('line', { x1: x0, x2: W - 8, y1, y2: y1, stroke: '#888' }),
    el('text', { x: x0, y: 11, 'font-size': 11 }, ['P(layers)'])];
  counts.forEach((c, i) => {
    const h = (y1 - y0) * c.probability / top, x = x0 + i * bw;
    nodes.push(el('rect', { class: 'count-bar', 'data-layers': c.layers, x: x + 2, y: y1 - h, width: bw - 4, height: h,
      fill: c === best ? '#08519c' : '#6baed6' }, [el('title', {}, [`${c.layers} layers: ${digits(100 * c.probability, 3)}%`])]),
    el('text', { x: x + bw / 2, y: y1 + 14, 'text-anchor': 'middle', 'font-size': 11 }, [String(c.layers)]));
  });
  nodes.push(el('text', { x: (x0 + W - 8) / 2, y: H - 2, 'text-anchor': 'middle', 'font-size': 11 }, ['layers']));
  return nodes;
}
