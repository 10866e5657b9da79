// The work kept over a reload in the browser's storage: the data file, the
// readings left out, fix and bound, the inversion's settings and its last
// result.  "New" forgets them.
const WORK = 'vescurve-work';

export function keepWork(work) {
  try { localStorage.setItem(WORK, JSON.stringify(work)); } catch (e) { /* full or refused: the work is not kept */ }
}

export function forgetWork() {
  try { localStorage.removeItem(WORK); } catch (e) { /* nothing kept */ }
}

// The work kept, or null; its parts still to be checked by who takes them.
export function keptWork() {
  let work = null;
  try { work = JSON.parse(localStorage.getItem(WORK) || 'null'); } catch (e) { work = null; }
  return work && typeof work === 'object' ? work : null;
}

// The names of a kept list of fixed or bounded values that are names of one (rho1, h2, ...).
export const valueNames = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string' && /^(rho|h)\d+$/.test(x)) : []);
