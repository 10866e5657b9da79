// The soundings: a file read as one, the list that switches between them,
// and a sounding's inversion and posterior in the worker.
import { $, PANES, RESULT_PANES, clearPanes } from './dom.js';
import { readingsText } from './data.js';
import { counted, decimal } from './format.js';
import { cancelChains, sampleInParallel, startPool } from './chains.js';
import { client, library } from './module.js';
import { posteriorVerdict } from './posterior.js';
import { keepWork } from './storage.js';
import { page, remember, snapshot, soundings, state, update } from './store.js';

// The worker of the sounding's inversion and posterior.
export const worker = client(library, 'worker.js', (ms) => {
  window.vescurveWorkerWarm = ms;
  // Then the posterior's workers, one a chain, warmed in turn.
  startPool();
});

// Where the posterior under way runs: 'chains' (a fixed run, a worker a
// chain), 'worker' (until converged, in the sounding's worker), or null.
let sampling = null;

// The posterior under way stopped; false where it cannot be (it runs on the page's own thread).
export function cancelSample() {
  return sampling === 'chains' ? cancelChains() : worker.cancel('sample');
}

// The work kept over a reload (none while it is being restored).
let restoring = false;
export function restoringWork(on) { restoring = on; }
export function saveWork() {
  if (restoring) return;
  const own = state.data && !state.data.station;
  keepWork({
    data: own ? { name: state.data.name, text: state.data.text, left: [...state.data.left] } : null,
    columns: $('columns').value, fixed: [...state.fixed], bounded: [...state.bounded], layers: $('layers').value,
    error: $('default-error').value, segmentShift: $('segment-shift').checked,
    result: own ? page.lastResult : null,
  });
}

// The sounding on screen, kept in the list.
export function keepCurrent() {
  if (page.current < 0 || !state.data) return;
  soundings[page.current] = {
    data: state.data, fit: state.fit, posterior: state.posterior, lastResult: page.lastResult, model: snapshot(),
    fixed: [...state.fixed], bounded: [...state.bounded], texts: Object.fromEntries(PANES.map((id) => [id, $(id).textContent])),
    messageClass: $('data-message').className, fitShown: !$('use-fit').hidden,
  };
}

// The result's buttons shown or hidden, the runs allowed or not.
function resultButtons(fitShown, runnable) {
  $('use-fit').hidden = $('export-fit').hidden = !fitShown;
  $('invert').disabled = $('sample').disabled = !runnable;
}

export function showSounding(i) {
  if (i === page.current || !soundings[i]) return;
  keepCurrent();
  const k = soundings[i];
  page.current = i;
  Object.assign(state, JSON.parse(k.model));
  state.data = k.data;
  state.fit = k.fit;
  state.posterior = k.posterior;
  page.lastResult = k.lastResult;
  state.fixed = new Set(k.fixed);
  state.bounded = new Set(k.bounded);
  for (const id of PANES) $(id).textContent = k.texts[id];
  $('data-message').className = k.messageClass;
  resultButtons(k.fitShown, true);
  update({ table: true, array: true, soundings: true, save: true, draw: true });
}

export function renderSoundings() {
  $('soundings-label').hidden = soundings.length < 2;
  $('soundings').replaceChildren(...soundings.map((k, i) => {
    const o = document.createElement('option');
    o.value = String(i);
    o.textContent = k ? k.data.name : '';
    return o;
  }));
  $('soundings').value = String(page.current);
}

// A file read as a new sounding, or (replace) read again in place of the one on screen.
export function loadData(name, text, replace = false) {
  if (!replace) keepCurrent();
  page.lastFile = { name, text };
  const r = library.parseData(text, $('columns').value.trim(), readingError(), state.array);
  const msg = $('data-message');
  // Whatever the new file holds, the last one's readings, fit and posterior go.
  state.data = state.fit = state.posterior = null;
  clearPanes(RESULT_PANES);
  resultButtons(false, false);
  if (r.error) {
    msg.className = '';
    msg.textContent = r.line ? `${name}:${r.line}: ${r.error}` : `Columns: ${r.error}`;
    if (!replace) page.current = -1;
    else if (page.current >= 0) { soundings.splice(page.current, 1); page.current = -1; }
    update({ soundings: true, draw: true });
    return;
  }
  state.data = { name, text, readings: r.readings, left: new Set(), ...(r.ma ? { ma: r.ma, lines: r.lines } : {}) };
  // Readings with chargeability: the model gains an m column (0 mV/V to begin with); without, it has none.
  state.m = r.ma ? (state.m || state.rho.map(() => 0)) : null;
  page.lastResult = null;
  if (!(replace && page.current >= 0)) {
    soundings.push(null);
    page.current = soundings.length - 1;
  }
  saveWork();
  resultButtons(false, true);
  // The library's warnings, said beside the file's name as the program says them.
  msg.className = r.warnings.length ? 'warn' : 'ok';
  msg.textContent = `${name}: ${counted(r.readings.length, 'reading')}.` + r.warnings.map((w) => ` Warning: ${w}.`).join('');
  keepCurrent();
  update({ soundings: true, table: true, draw: true });
}

// A station's readings and fit in place of the sounding on screen.
export function showStation(name, readings, fit, message) {
  keepCurrent();
  page.current = -1;
  renderSoundings();
  page.lastFile = null;
  $('columns').value = '';
  state.data = { name, text: readingsText(library.arrays[state.array], readings), readings, left: new Set(), station: true };
  state.fit = { values: fit.values, json: fit.json, readings };
  state.posterior = state.m = null;
  state.rho = fit.json.layers.map((l) => l.resistivity);
  state.thk = fit.json.layers.slice(0, -1).map((l) => l.thickness);
  clearPanes(RESULT_PANES);
  resultButtons(false, true);
  const msg = $('data-message');
  msg.className = 'ok';
  msg.textContent = message;
}

// The sounding's readings kept for the inversion (those not left out).
const kept = () => state.data.readings.filter((x, i) => !state.data.left.has(i));

// The data as the inversion takes them: the file's text, or with readings
// left out the others, written in full under a header naming their columns;
// readings with chargeability, the file's text without the lines of those
// left out, every value in the file's own digits.
function dataText() {
  if (!state.data.left.size) return state.data.text;
  if (!state.data.lines) return readingsText(library.arrays[state.array], kept());
  const out = new Set([...state.data.left].map((i) => state.data.lines[i]));
  return state.data.text.split('\n').filter((l, i) => !out.has(i + 1)).join('\n');
}

// The error of readings that give none: the page's field, or the libraries'
// default while the field holds no positive number.
export function readingError() {
  const error = decimal($('default-error').value);
  return Number.isFinite(error) && error > 0 ? error : library.defaults.error;
}

// The options every run shares: the array, the error of readings that give
// none, the columns and the segments' shifts.
function dataOptions(o) {
  o.array = state.array;
  if (readingError() !== library.defaults.error) o.error = readingError();
  const columns = $('columns').value.trim();
  if (columns) o.columns = columns;
  if ($('segment-shift').checked) o.segment_shift = true;
  return o;
}

// The inversion's options, as the libraries read them (request_from_json).
export function invertOptions() {
  const layers = $('layers').value;
  const o = dataOptions(layers === 'smooth' ? { smooth: true }
    : { layers: layers === 'model' ? state.rho.length : layers === 'auto' ? 'auto' : Number(layers) });
  if ($('equivalence').checked) o.equivalence = true;
  const value = (name) => (name[0] === 'h' ? state.thk : state.rho)[Number(name.replace(/^\D+/, '')) - 1];
  if (layers === 'model') {
    // The table's model is the inversion's start, as vescurve-invert --start takes one.
    state.rho.forEach((r, k) => { if (!state.fixed.has('rho' + (k + 1))) (o.start ??= {})['rho' + (k + 1)] = r; });
    state.thk.forEach((h, k) => { if (!state.fixed.has('h' + (k + 1))) (o.start ??= {})['h' + (k + 1)] = h; });
  }
  for (const name of state.fixed) if (value(name) !== undefined) (o.fix ??= {})[name] = value(name);
  for (const name of state.bounded) if (value(name) !== undefined) (o.bounds ??= {})[name] = [value(name) / 2, value(name) * 2];
  return JSON.stringify(o);
}

// The sampler's options, as the libraries read them (sample_request_from_json).
export function sampleOptions() {
  // Steps given: a fixed run; none: until the chains agree, or the libraries' time budget.
  const steps = Math.round(Number($('samples').value));
  return JSON.stringify(dataOptions($('samples').value.trim() && steps > 0 ? { samples: Math.max(100, steps) } : {}));
}

// Runs the inversion or the posterior (kind) in the worker, its progress on
// the bar, then done(result, started, readings).
export function run(kind, button, message, options, done) {
  if (!state.data) return;
  const started = performance.now();
  const text = dataText(), readings = kept();
  const focused = document.activeElement === $(button);
  $(button).disabled = true;
  if (kind === 'sample') $('cancel-sample').hidden = false;
  $('progress').hidden = false;
  $('progress').value = 0;
  $('invert-message').textContent = message;
  const progress = (f) => { $('progress').value = window.vescurveProgress = f; };
  // A fixed run's chains each in a worker of its own; a run until converged in the sounding's worker.
  const parallel = kind === 'sample' && JSON.parse(options).samples > 0;
  if (kind === 'sample') sampling = parallel ? 'chains' : 'worker';
  (parallel ? sampleInParallel(worker, text, options, progress) : worker.request(kind, { text, options }, progress)).then((r) => {
    if (kind === 'sample') sampling = null;
    done(r, started, readings);
    if (focused) $(button).focus();
  });
}

// A run's end: the bar gone and its button back; false, the fault said, if it failed.
function ended(button, r, what) {
  $('progress').hidden = true;
  $(button).disabled = false;
  if (button === 'sample') $('cancel-sample').hidden = true;
  if (r.error) $('invert-message').textContent = r.cancelled ? `The ${what} was cancelled.` : `The ${what} failed: ${r.error}`;
  return !r.error;
}

// The inversion's result shown; adopted, it becomes the model (a result
// kept from the last visit does not: the link holds the model as it was left).
export function showResult(r, started, readings, adopt = true) {
  if (!ended('invert', r, 'inversion')) return;
  const json = JSON.parse(r.json);
  $('inversion-report').textContent = r.report;
  $('inversion-json').textContent = r.json;
  $('invert-message').textContent = `Done in ${(performance.now() - started).toFixed(0)} ms: ${json.layers.length} layers, ` +
    `chi2/N ${Number(json.chi2_per_n.toPrecision(4))}, RMS misfit ${Number(json.rms_percent.toPrecision(4))}%.`;
  state.fit = { values: r.fitted, json, readings, ...(r.fitted_ma ? { ma: r.fitted_ma } : {}) };
  // One model under the interpreter's hand: the fit, in the fit's own
  // values, which a drag then moves (a step undo takes back).
  if (adopt) {
    remember();
    state.rho = json.layers.map((l) => l.resistivity);
    state.thk = json.layers.slice(0, -1).map((l) => l.thickness);
    state.m = r.fitted_ma ? json.layers.map((l) => l.chargeability) : state.m;
  }
  window.vescurveInversionMs = performance.now() - started;
  $('use-fit').hidden = false;
  $('export-fit').hidden = false;
  page.lastResult = { r, left: [...state.data.left] };
  update({ table: true, save: true, draw: true });
}

export function showPosterior(r, started) {
  if (!ended('sample', r, 'sampling')) return;
  const json = JSON.parse(r.json);
  state.posterior = json.posterior;
  page.ensemble = { of: state.posterior, text: r.ensemble };
  $('sample-report').textContent = r.report;
  $('sample-json').textContent = r.json;
  const likeliest = json.posterior.layer_count.reduce((a, b) => (b.probability > a.probability ? b : a));
  // Whether the chains agree comes first, in words, before any figure of theirs.
  $('posterior-verdict').textContent = posteriorVerdict(json);
  $('posterior-verdict').className = json.converged ? 'ok' : 'warn';
  $('invert-message').textContent = `Sampled in ${(performance.now() - started).toFixed(0)} ms: ${json.kept} models kept, ` +
    `most often ${likeliest.layers} layers (${(100 * likeliest.probability).toFixed(0)}%).`;
  window.vescurveSampleMs = performance.now() - started;
  update({ draw: true });
}
