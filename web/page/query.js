// The model in the page's address: read from a link, written as it changes.
import { positiveList } from './format.js';
import { secondKey } from './data.js';

// The model a query string gives ({rho, thk, array, second}): its layers
// where they are usable, else those of the model shown (shown); and the
// notice, what was wrong with the link, added to the one before.
export function modelOfQuery(search, arrays, shown, notice) {
  const q = new URLSearchParams(search);
  const model = { rho: shown.rho, thk: shown.thk, array: 'schlumberger' };
  const rho = positiveList(q.get('rho'));
  const thk = q.get('thk') === '' ? [] : positiveList(q.get('thk'));
  if (rho && thk && thk.length === rho.length - 1) {
    model.rho = rho;
    model.thk = thk;
  } else if (q.has('rho') || q.has('thk')) {
    notice = 'The link\'s model is not usable (rho: N positive values, thk: N - 1): the default is shown. ';
  }
  if (q.has('array') && q.get('array') in arrays) model.array = q.get('array');
  else if (q.has('array')) notice += `The link's array '${q.get('array')}' is not one of ${Object.keys(arrays).join(', ')}: schlumberger is shown. `;
  const key = secondKey(arrays[model.array]);
  model.second = key === 'n' ? 1 : 0;
  if (key && q.has(key)) {
    const v = Number(q.get(key));
    if (Number.isFinite(v) && (key === 'n' ? v > 0 : v >= 0)) model.second = v;
  }
  return { model, notice };
}

// The query string of a model.
export function queryOfModel(model, arrays) {
  const q = new URLSearchParams();
  q.set('rho', model.rho.join(','));
  q.set('thk', model.thk.join(','));
  if (model.array !== 'schlumberger') q.set('array', model.array);
  const key = secondKey(arrays[model.array]);
  if (key && (key === 'n' || model.second !== 0)) q.set(key, String(model.second));
  return '?' + q.toString().replace(/%2C/g, ',');
}

// Browsers refuse more than a few hundred URL changes in a few seconds, and a
// drag redraws every frame: the address follows a moment after the last
// change.  A deliberate change (step) is an entry the browser's Back returns
// from; a step still to be written is written before the next begins, so
// that each keeps its own entry.
export function addressWriter(model, arrays) {
  let timer = 0, stepPending = false;
  function write() {
    timer = 0;
    const url = queryOfModel(model, arrays);
    if (stepPending && url !== location.search) history.pushState(null, '', url); else history.replaceState(null, '', url);
    stepPending = false;
  }
  return {
    soon() { clearTimeout(timer); timer = setTimeout(write, 150); },
    step() {
      if (timer) { clearTimeout(timer); write(); }
      stepPending = true;
    },
  };
}
