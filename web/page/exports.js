// What the page saves: the texts of its exports and the picture as a file
// of its own.
import { csv, secondKey } from './data.js';
import { four } from './format.js';

// A blob downloaded under a name.
export function save(name, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// An export's name: the sounding's own (its file's name without the
// extension, in letters, digits, '.', '_' and '-'), or "vescurve", and what
// it holds: "field-sounding-report.txt".
export function exportName(state, what, extension) {
  const stem = state.data ? state.data.name.replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9._-]+/g, '_').replace(/^[._]+/, '') : '';
  return `${stem || 'vescurve'}${what ? '-' + what : ''}.${extension}`;
}

// The report as a file: the sounding it is of and the day it was written, then the report.
export const reportText = (state, report, day) => `${state.data ? state.data.name : 'the model on the page'}, ${day}\n\n${report}`;

// The curve on screen as CSV: its spacings, the second value, rhoa.
export const curveCsv = (info, shown) => csv(info, ['rhoa'], shown.spacingText.map((a, i) => [a, shown.second, shown.text[i]]));

// The readings the fit was made to and the fit at each, as CSV.
export const fitCsv = (info, fit) => csv(info, ['rhoa', 'err', 'fitted'], fit.readings.map(([a, b, r, e], i) => [a, b, r, e, fit.values[i]]));

// The model as JSON, as "Load a model" takes it back.
export function modelJson(state, info) {
  const m = { rho: state.rho, thk: state.thk, array: state.array };
  const key = secondKey(info);
  if (key) m[key] = state.second;
  return JSON.stringify(m) + '\n';
}

// A model read back from its JSON, checked as a link's model is (and by
// curveOk, that the libraries take it), or null.
export function modelOfJson(text, arrays, curveOk) {
  let m = null;
  try { m = JSON.parse(text); } catch (err) { m = null; }
  const ok = m && Array.isArray(m.rho) && Array.isArray(m.thk) && m.thk.length === m.rho.length - 1 &&
    [...m.rho, ...m.thk].every((v) => typeof v === 'number' && Number.isFinite(v) && v > 0) &&
    (m.array === undefined || arrays[m.array]) && curveOk(m);
  if (!ok) return null;
  const array = m.array || 'schlumberger', key = secondKey(arrays[array]);
  return { rho: m.rho.slice(), thk: m.thk.slice(), array, second: key && Number.isFinite(m[key]) ? m[key] : key === 'n' ? 1 : 0 };
}

// The picture as it opens alone: a title (the data's name, or the model),
// the plot without its invisible drag handles, and the model as a line of
// text under it; its size (W x H, the plot's) and a sans-serif font.
// Built as elements, so that a file's name is text, never markup.
export function pictureSvg(plot, W, H, state, info) {
  const NS = 'http://www.w3.org/2000/svg';
  const out = document.createElementNS(NS, 'svg');
  const top = 30, bottom = 30;
  for (const [k, v] of [['xmlns', NS], ['width', W], ['height', H + top + bottom], ['viewBox', `0 0 ${W} ${H + top + bottom}`],
                        ['font-family', 'DejaVu Sans, Arial, Helvetica, sans-serif']]) out.setAttribute(k, String(v));
  const text = (y, words, size) => {
    const t = document.createElementNS(NS, 'text');
    t.setAttribute('x', '12');
    t.setAttribute('y', String(y));
    t.setAttribute('font-size', String(size));
    t.textContent = words;
    out.appendChild(t);
  };
  const key = secondKey(info);
  const model = `ρ ${state.rho.map(four).join(', ')} Ω·m; h ${state.thk.map(four).join(', ') || '-'} m; ${state.array}` +
    (key ? `, ${key} ${state.second}` : '');
  text(20, state.data ? state.data.name : 'vescurve model', 15);
  const g = document.createElementNS(NS, 'g');
  g.setAttribute('transform', `translate(0 ${top})`);
  for (const child of plot.childNodes) if (!(child.classList && child.classList.contains('handle'))) g.appendChild(child.cloneNode(true));
  out.appendChild(g);
  const fit = state.fit && state.fit.json;
  text(H + top + 20, `the model: ${model}` + (fit ? `; the fit: ρ ${fit.layers.map((l) => four(l.resistivity)).join(', ')} Ω·m, ` +
    `h ${fit.layers.slice(0, -1).map((l) => four(l.thickness)).join(', ') || '-'} m, χ²/N ${four(fit.chi2_per_n)}` : ''), 13);
  return new XMLSerializer().serializeToString(out);
}
