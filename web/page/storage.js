// The work kept over a reload in the browser's storage: the data file, the
// readings left out, fix and bound, the inversion's settings and its last
// result; and the survey with its settings, inverted again when taken back.
// "New" forgets them.
const WORK = 'vescurve-work', SURVEY = 'vescurve-survey';

function keep(key, value) {
  try { localStorage.setItem(key, JSON.stringify(value)); } catch (e) { /* full or refused: it is not kept */ }
}
// What a key keeps, or null; its parts still to be checked by who takes them.
function kept(key) {
  let v = null;
  try { v = JSON.parse(localStorage.getItem(key) || 'null'); } catch (e) { v = null; }
  return v && typeof v === 'object' ? v : null;
}

export const keepWork = (work) => keep(WORK, work);
export const keptWork = () => kept(WORK);
export const keepSurvey = (s) => keep(SURVEY, s);
export const keptSurvey = () => kept(SURVEY);

export function forgetWork() {
  try { localStorage.removeItem(WORK); localStorage.removeItem(SURVEY); } catch (e) { /* nothing kept */ }
}

// The names of a kept list of fixed or bounded values that are names of one (rho1, h2, ...).
export const valueNames = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string' && /^(rho|h)\d+$/.test(x)) : []);
