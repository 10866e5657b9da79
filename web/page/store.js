// What the page holds: the model and the sounding on screen, the other
// soundings, the survey, and the model's undo history.  Whatever changes
// it calls update(change), and the page's parts that subscribed redraw what
// the change names:
//   step       a deliberate change of the model begins (undo, redo included)
//   table      the model table       array      the array's choice
//   undo       the undo buttons      soundings  the list of soundings
//   kept       the readings left out changed (an undo): what they make stale goes
//   save       the work kept over a reload      draw  the plot, at the next frame

export const state = {
  rho: [10, 100], thk: [10], array: 'schlumberger', second: 0,
  m: null,      // each layer's intrinsic chargeability in mV/V, where the sounding carries chargeability
  fixed: new Set(), bounded: new Set(),
  data: null,   // {name, text, readings: [[s1, s2, rhoa, err], ...], left: Set, station?, ma?: [[ma, err], ...] (mV/V), lines?}
  fit: null,    // {values, json, readings, ma?: the fit's m_a at each reading (mV/V)}
  posterior: null,  // the sampler's "posterior" member: depth, rho_quantiles, ...
};

// The page's other memory.
export const page = {
  notice: '',        // what was wrong with the link, said until the model is changed by hand
  lastFile: null,    // the last file given, {name, text}, for another choice of columns
  lastResult: null,  // the sounding's last inversion, {r, left}, kept over a reload
  current: -1,       // the sounding on screen, -1: none
  ensemble: null,    // the posterior's kept samples as CSV, for their export: {of: the posterior, text}
};

// Each file read is a sounding of its own, with its model, choices and result.
export const soundings = [];

export const survey = { name: null, text: null, result: null, stations: null, selected: -1, constraints: null, restored: false };

const subscribers = [];
export function subscribe(fn) { subscribers.push(fn); }
export function update(change) {
  // The model's chargeabilities follow its layers (a model loaded, a link, a station): one a layer.
  if (state.m && state.m.length !== state.rho.length) state.m = state.rho.map((r, k) => state.m[Math.min(k, state.m.length - 1)] ?? 0);
  for (const fn of subscribers) fn(change);
}

// ---- Undo and redo

// Each deliberate change of the model (an edit, a layer added or removed, a
// drag, the array, the fitted model taken, a model loaded, a station shown)
// or of the readings kept (one left out or taken back) first remembers them
// as they were.
const past = [], future = [];
const keptOf = () => (state.data ? { name: state.data.name, left: [...state.data.left].sort((a, b) => a - b) } : null);
export const snapshot = () => JSON.stringify({ rho: state.rho, thk: state.thk, m: state.m, array: state.array, second: state.second, kept: keptOf() });
export const canUndo = () => past.length > 0;
export const canRedo = () => future.length > 0;

export function remember() {
  update({ step: true });
  const now = snapshot();
  if (past[past.length - 1] !== now) past.push(now);
  if (past.length > 200) past.shift();
  future.length = 0;
  update({ undo: true });
}

// A step taken back: the model, and the readings left out where the
// sounding on screen is the one they were of (kept: a change of them,
// which the page says).
function restore(text) {
  const { kept, ...model } = JSON.parse(text);
  Object.assign(state, model);
  const readings = kept && state.data && kept.name === state.data.name &&
    JSON.stringify(kept.left) !== JSON.stringify(keptOf().left);
  if (readings) state.data.left = new Set(kept.left);
  update({ table: true, array: true, undo: true, draw: true, kept: readings });
}
export function undo() { if (past.length) { update({ step: true }); future.push(snapshot()); restore(past.pop()); } }
export function redo() { if (future.length) { update({ step: true }); past.push(snapshot()); restore(future.pop()); } }
