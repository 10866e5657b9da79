// The redraw: the curve of the model from the libraries, the pictures and
// the curve's table from it, the address, and the status line.
import { $ } from './dom.js';
import { decades, depthDecades } from './scale.js';
import { geometry, plotFigure, pseudoFigure, residualsFigure } from './plot.js';
import { renderLayerTable } from './layers.js';
import { chargeabilityFigure } from './chargeability.js';
import { layerCountFigure } from './posterior.js';
import { renderCurveTable } from './table.js';
import { four } from './format.js';
import { library } from './module.js';
import { page, state } from './store.js';

export const view = {
  g: geometry(960, 960),  // the plot's geometry
  axes: null,    // the last drawing's staircase axes, for dragging
  ranges: null,  // its decades, which a drag keeps
  drag: null,    // the drag under way: {what: 'rho' or 'depth', k}
  shown: null,   // the curve on screen: values, text, spacings, spacingText, second, array
  address: null, // the address writer (query.js)
  tableOf: undefined,  // the fit the layer table shows
  misfit: null,  // the model's misfit to the readings kept (the libraries' misfit), or null
};

// The model's misfit to the readings kept, from the libraries, each frame
// of a drag too: the fit's segment shifts kept, where it fitted some.
function modelMisfit() {
  if (!state.data) return null;
  const kept = state.data.readings.filter((x, i) => !state.data.left.has(i));
  if (!kept.length) return null;
  const shifts = (state.fit && state.fit.json.segment_shifts || []).map((x) => [x.mn2, x.factor]);
  // Readings with chargeability: the joint misfit, both parts, as the joint fit counts them.
  const m = state.data.ma && state.m
    ? library.misfitIp(kept, state.data.ma.filter((x, i) => !state.data.left.has(i)), state.rho, state.thk, state.m, state.array)
    : library.misfit(kept, state.rho, state.thk, state.array, shifts);
  return m.error ? { error: m.error } : { ...m, readings: kept };
}

// The model's misfit in words, beside the fit's while the model is not the fit.
function misfitText(m) {
  if (!m) return '';
  if (m.error) return `The model's misfit cannot be computed: ${m.error}.`;
  const chi = (v) => (v === null ? 'without bound' : four(v));
  const ip = m.chi2_ip !== undefined;
  let t = `The model's misfit to the ${ip ? m.n / 2 : m.n} readings kept: χ²/N ${chi(m.chi2_per_n)}, RMS ${chi(m.rms_percent)}%`;
  if (ip) t += ` (χ² of ρa ${chi(m.chi2_rhoa)}, of mₐ ${chi(m.chi2_ip)})`;
  const fit = state.fit && state.fit.json;
  const same = fit && fit.layers.length === state.rho.length &&
    fit.layers.every((l, k) => l.resistivity === state.rho[k] && (k === state.thk.length || l.thickness === state.thk[k]) &&
      (!state.m || l.chargeability === state.m[k]));
  if (fit && !same) t += ` (the fit's: χ²/N ${four(fit.chi2_per_n)}, RMS ${four(fit.rms_percent)}%)`;
  return t + '.';
}

// The status line, read by eye; what a screen reader hears goes to a live
// region of its own, and a redraw's time is not announced.
export function status(text) {
  $('status').textContent = text;
  announce(text.startsWith('Redrawn') ? '' : text.replace(/Redrawn in [\d.]+ ms\.$/, '').trim());
}
function announce(text) { if (text && $('announce').textContent !== text) $('announce').textContent = text; }

// The spacings the model's curve is drawn at: Schlumberger with a finite
// MN/2 takes the spacings beyond it only.
function curveOfModel() {
  const take = library.spacings.map((a) => state.array !== 'schlumberger' || state.second === 0 || a > state.second);
  const sp = library.spacings.filter((a, i) => take[i]), spText = library.spacingText.filter((a, i) => take[i]);
  const c = sp.length ? library.curve(state.rho, state.thk, state.array, sp, sp.map(() => state.second))
    : { text: null, error: `MN/2 ${state.second} m leaves none of the spacings: AB/2 must exceed it` };
  return { ...c, spacings: sp, spacingText: spText, second: state.second, array: state.array };
}

// Ranges: the curve, the readings with their errors, the fit, the model
// (and the staircase's depths, scale.js);
// while a drag lasts, the ranges it started with.
function rangesOf(c) {
  const xs = c.spacings.slice(), ys = c.values.slice();
  if (state.data) for (const [a, , r, e] of state.data.readings) { xs.push(a); ys.push(r * Math.exp(-e), r * Math.exp(e)); }
  if (state.fit) ys.push(...state.fit.values, ...state.fit.json.layers.map((l) => l.resistivity));
  if (view.drag && view.ranges) return view.ranges;
  const xr = decades(Math.min(...xs), Math.max(...xs));
  return { xr, yr: decades(Math.min(...ys, ...state.rho), Math.max(...ys, ...state.rho)),
    zr: depthDecades(state.thk, state.fit && state.fit.json.layers, xr, state.fit && state.fit.json.doi) };
}

// An SVG element has no hidden property of its own (HTML's is not SVG's):
// the attribute itself, which the style sheet hides.
function show(svg, figure) {
  svg.toggleAttribute('hidden', !figure);
  if (!figure) { svg.replaceChildren(); return; }
  svg.setAttribute('viewBox', figure.viewBox);
  svg.replaceChildren(...figure.nodes);
}

export function draw() {
  const t0 = performance.now();
  const plot = $('plot');
  const g = view.g = geometry(plot.parentElement.clientWidth, plot.getBoundingClientRect().width);
  plot.setAttribute('viewBox', `0 0 ${g.W} ${g.H}`);
  const c = curveOfModel();
  if (!c.text) {
    // Nothing that belongs to another model stays on screen.
    view.shown = null;
    $('curve').tBodies[0].replaceChildren();
    plot.replaceChildren();
    return status(`This array cannot take these spacings: ${c.error}.`);
  }
  view.shown = c;
  const info = library.arrays[state.array];
  const { xr, yr, zr } = view.ranges = rangesOf(c);
  const figure = plotFigure(state, c, c.spacings, info.spacing, { xr, yr, zr }, g);
  const focused = document.activeElement && document.activeElement.id;
  plot.replaceChildren(...figure.nodes);
  if (focused && focused.startsWith('handle-')) { const h = $(focused); if (h) h.focus(); }
  view.axes = { sa: figure.sa };
  view.misfit = modelMisfit();
  $('model-misfit').textContent = misfitText(view.misfit);
  show($('residuals'), residualsFigure(state, view.misfit, xr, g));
  show($('pseudo'), pseudoFigure(state, g.FS));
  // The model's apparent chargeability at the curve's spacings, where it has m.
  const ip = state.m ? library.chargeabilityCurve(state.rho, state.thk, state.m, state.array, c.spacings, c.spacings.map(() => state.second)) : null;
  show($('chargeability'), chargeabilityPanel(ip && ip.values ? { spacings: c.spacings, values: ip.values } : null, xr, g, info));
  show($('layer-count'), state.posterior && { viewBox: '0 0 320 130', nodes: layerCountFigure(state.posterior.layer_count) });
  // The posterior's exports while its samples are the posterior's on screen.
  $('export-posterior').hidden = !(state.posterior && page.ensemble && page.ensemble.of === state.posterior);
  renderCurveTable($('curve'), info, c, ip && ip.text);
  // The fit's layers, rebuilt when the fit changes, not on every frame of a drag.
  if (view.tableOf !== state.fit) { view.tableOf = state.fit; renderLayerTable($('layer-table'), state.fit && state.fit.json); }
  view.address.soon();
  const ms = performance.now() - t0;
  window.vescurveRedrawMs = ms;
  status(`${page.notice}Redrawn in ${ms.toFixed(1)} ms.`);
}

// The chargeability's panel, where the sounding carries it, with the
// model's curve where it has one.
function chargeabilityPanel(curve, xr, g, info) {
  const d = state.data;
  if (!d || !d.ma) return null;
  return chargeabilityFigure(d.readings, d.ma, d.left, state.fit && state.fit.ma ? state.fit : null, curve, xr, g, info.spacing);
}

let pending = false;
export function schedule() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => { pending = false; draw(); });
}
