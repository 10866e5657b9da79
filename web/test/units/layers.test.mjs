// The fitted layers' table: one verdict a quantity, in words where there is no number to give.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { doiText, layerCell, layerRows } from '../../page/layers.js';

test('each quantity says its one verdict, at four significant digits', () => {
  const layer = {
    resistivity: 4893.798045216159, resistivity_interval: [0, Infinity], thickness: 1.8570123, thickness_interval: [1.2e-72, 1.4e74],
    conductance: 0.00037951, conductance_interval: [0.00036, 0.0004], transverse_resistance: 9089.4, transverse_resistance_interval: [1e-30, 1e30],
    depth: 22.4034728, depth_interval: [21.8, 23.06],
    verdict: { resistivity: 'at limit', thickness: 'range', conductance: 'resolved', transverse_resistance: 'not resolved', depth: 'fixed' },
    ranges: { thickness: [1.8043140657033827, 15.944066449117155] },
  };
  for (const [q, want] of [['resistivity', '4894 (at its limit)'], ['thickness', '1.857 (equiv. 1.804 – 15.94)'],
    ['conductance', '0.0003795 (0.00036 – 0.0004)'], ['transverse_resistance', '9089 (not resolved)'], ['depth', '22.4 (fixed)']]) {
    assert.equal(layerCell(layer, q), want, q);
  }
  // Never a number past what the data say.
  assert.ok(!/e[+-]|Infinity/.test(['resistivity', 'thickness', 'transverse_resistance'].map((q) => layerCell(layer, q)).join()));
});

test('the top\'s depth is 0, the basement has no thickness, and the basement is named', () => {
  const json = { layers: [{ resistivity: 10, resistivity_interval: [9, 11], thickness: 5, thickness_interval: [4, 6], depth: 0, depth_interval: [0, 0],
    verdict: { resistivity: 'resolved', thickness: 'resolved', depth: 'fixed' } },
  { resistivity: 100, resistivity_interval: [90, 110], depth: 5, depth_interval: [4, 6], verdict: { resistivity: 'resolved', depth: 'resolved' } }] };
  const rows = layerRows(json);
  assert.deepEqual(rows.map(([name]) => name), ['1', '2 (basement)']);
  assert.equal(rows[0][1][2][0], '0');
  assert.equal(rows[1][1][1][0], '');
  assert.equal(rows[1][1][0][0], '100 (90 – 110)');
});

test('the depth of investigation is said where the fit has one, and nothing where it has none', () => {
  for (const [doi, want] of [
    [{ likely: 41.23456, possible: 63.4999 }, 'depth of investigation: likely 41.23 m, possible 63.5 m'],
    [{ likely: 0.012345678, possible: 0 }, 'depth of investigation: likely 0.01235 m'],
    [{ likely: 0, possible: 0 }, ''], [{ likely: NaN, possible: 5 }, ''], [undefined, '']]) {
    assert.equal(doiText({ layers: [], doi }), want, JSON.stringify(doi));
  }
  assert.equal(doiText(null), '');
});

test('a joint fit\'s table gains each layer\'s chargeability with its 68% interval', () => {
  const json = { layers: [{ resistivity: 200, thickness: 5, depth: 0, chargeability: 10.004, chargeability_interval: [9.51234, 10.6],
    verdict: { resistivity: 'resolved', thickness: 'resolved', depth: 'fixed' }, resistivity_interval: [190, 210], thickness_interval: [4, 6] },
  { resistivity: 50, depth: 5, chargeability: 150.2, chargeability_interval: [140, 161.04], verdict: { resistivity: 'resolved' }, resistivity_interval: [45, 55] }] };
  const rows = layerRows(json);
  assert.deepEqual(rows.map(([, cells]) => cells[cells.length - 1][0]), ['10 (9.512 – 10.6)', '150.2 (140 – 161)']);
  assert.equal(layerRows({ layers: json.layers.map(({ chargeability, chargeability_interval, ...l }) => l) })[0][1].length, 5);
});
