// The model table and the curve's table, built element by element.

import { four } from './format.js';

function html(name, attrs = {}, children = []) {
  const e = document.createElement(name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  e.append(...children);
  return e;
}

// A value's fix or bound button (symbol) for the inversion, pressed when set holds its name.
const toggle = (name, set, symbol) => html('button', { type: 'button', class: 'toggle', 'data-toggle': symbol, 'data-name': name,
  'aria-pressed': set.has(name), 'aria-label': `${symbol} ${name} in the inversion` }, [symbol]);

// A layer's field for its resistivity or thickness, with its fix and bound.
const field = (state, param, k, what) => html('td', {}, [
  html('input', { type: 'text', inputmode: 'decimal', 'data-param': param, 'data-k': k, value: four(state[param][k]), 'aria-label': `${what} of layer ${k + 1} in ${param === 'rho' ? 'ohm-m' : 'm'}` }),
  toggle((param === 'rho' ? 'rho' : 'h') + (k + 1), state.fixed, 'fix'), toggle((param === 'rho' ? 'rho' : 'h') + (k + 1), state.bounded, 'bound')]);

// A layer's intrinsic chargeability (mV/V), where the model has them: the
// joint fit takes no fix or bound of it.
const chargeabilityField = (state, k) => html('td', {}, [html('input', { type: 'text', inputmode: 'decimal', 'data-param': 'm', 'data-k': k,
  value: four(state.m[k]), 'aria-label': `chargeability of layer ${k + 1} in mV/V` })]);

// The rows of the model table: a layer a row, the basement last.
function modelRows(state) {
  return state.rho.map((r, k) => html('tr', {}, [
    html('th', { scope: 'row' }, [String(k + 1)]),
    field(state, 'rho', k, 'resistivity'),
    k === state.rho.length - 1 ? html('td', {}, ['basement']) : field(state, 'thk', k, 'thickness'),
    ...(state.m ? [chargeabilityField(state, k)] : []),
    html('td', {}, state.rho.length > 1 ? [html('button', { type: 'button', 'data-remove': k, 'aria-label': `remove layer ${k + 1}` }, ['✕'])] : [])]));
}

// The model table, rebuilt; it keeps the keyboard's place: the same
// control, or for a removed layer's ✕ the one now in its row (or the
// last), else otherwise (Add layer).
export function renderModelTable(table, state, otherwise) {
  const f = document.activeElement;
  const where = f && table.contains(f) ? { toggle: f.dataset.toggle, name: f.dataset.name, remove: f.dataset.remove,
    param: f.dataset.param, k: f.dataset.k } : null;
  table.tBodies[0].replaceChildren(...modelRows(state));
  table.querySelector('#m-head').hidden = !state.m;
  if (!where) return;
  const q = (sel) => table.querySelector(sel);
  const again = where.toggle ? q(`button[data-toggle="${where.toggle}"][data-name="${where.name}"]`)
    : where.remove !== undefined ? q(`button[data-remove="${Math.min(Number(where.remove), state.rho.length - 1)}"]`)
    : where.param ? q(`input[data-param="${where.param}"][data-k="${where.k}"]`) : null;
  (again || otherwise).focus();
}

// The curve's table: the spacing (named as the array names it), the second
// value of the placement if the array has one, the curve's text, and where
// the model has chargeabilities its apparent chargeability's text (ma).
export function renderCurveTable(table, info, c, ma = null) {
  table.tHead.replaceChildren(html('tr', {}, [html('th', { scope: 'col' }, [`${info.spacing} (m)`]),
    ...(info.second ? [html('th', { scope: 'col' }, [info.second === 'n' ? 'n' : `${info.second} (m)`])] : []),
    html('th', { scope: 'col' }, ['ρa (Ω·m)']), ...(ma ? [html('th', { scope: 'col' }, ['mₐ (mV/V)'])] : [])]));
  table.tBodies[0].replaceChildren(...c.spacingText.map((a, i) => html('tr', {}, [html('td', {}, [a]),
    ...(info.second ? [html('td', {}, [String(c.second)])] : []), html('td', {}, [c.text[i]]), ...(ma ? [html('td', {}, [ma[i]])] : [])])));
}
