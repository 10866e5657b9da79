// The data file's columns and the texts written in them.  With the built
// module (VESCURVE_JS: the site's vescurve.js) the column keys are checked
// against every array the libraries name, and a written text against their reader.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { csv, placementKeys, readingsText, secondKey } from '../../page/data.js';

const schlumberger = { name: 'schlumberger', spacing: 'AB/2', second: 'MN/2' };
const wenner = { name: 'wenner', spacing: 'a', second: null };
const dipole = { name: 'dipole-dipole', spacing: 'a', second: 'n' };

test('an array\'s columns: its spacing, then its second value if it has one', () => {
  assert.deepEqual(placementKeys(schlumberger), ['ab2', 'mn2']);
  assert.deepEqual(placementKeys(wenner), ['a']);
  assert.deepEqual(placementKeys(dipole), ['a', 'n']);
  assert.equal(secondKey(schlumberger), 'mn2');
  assert.equal(secondKey(wenner), undefined);
  assert.equal(secondKey(dipole), 'n');
});

// Doubles that need all 17 digits, and values at the limits.
const awkward = [[Math.fround(1.47), 0, 0.1 + 0.2, 0.03], [2.5, 0.5, 1e-7, 5e-324], [1e30, 3, 1.7976931348623157e308, 0.1]];

test('readings as a data file: a header naming the columns, every double in full', () => {
  const text = readingsText(schlumberger, awkward);
  const lines = text.split('\n');
  assert.equal(lines[0], 'ab2 mn2 rhoa err');
  assert.equal(lines.length, awkward.length + 2);
  assert.equal(lines.at(-1), '');
  lines.slice(1, -1).forEach((l, i) => assert.deepEqual(l.split(' ').map(Number), awkward[i]));
  // An array without a second value writes none.
  assert.equal(readingsText(wenner, [[10, 0, 50, 0.03]]), 'a rhoa err\n10 50 0.03\n');
  assert.equal(readingsText(dipole, [[10, 2, 50, 0.03]]), 'a n rhoa err\n10 2 50 0.03\n');
});

test('CSV: the placement\'s columns and the others, a row a line', () => {
  assert.equal(csv(schlumberger, ['rhoa'], [['1', 0, '10.2'], ['1.47', 0, '10.5']]), 'ab2,mn2,rhoa\n1,0,10.2\n1.47,0,10.5\n');
  assert.equal(csv(wenner, ['rhoa', 'err', 'fitted'], [[10, 0, 50, 0.03, 49.5]]), 'a,rhoa,err,fitted\n10,50,0.03,49.5\n');
  assert.equal(csv(dipole, ['rhoa'], []), 'a,n,rhoa\n');
});

const built = process.env.VESCURVE_JS;
test('the keys cover every array the libraries name, and their reader takes the text back', { skip: built && fs.existsSync(built) ? false : 'VESCURVE_JS: the built vescurve.js not given' }, async () => {
  const M = await createRequire(import.meta.url)(built)();
  const defaults = JSON.parse(M.UTF8ToString(M._vc_defaults()));
  assert.ok(defaults.arrays.length >= 5);
  const cstring = (s) => { const n = M.lengthBytesUTF8(s) + 1, p = M._malloc(n); M.stringToUTF8(s, p, n); return p; };
  for (const info of defaults.arrays) {
    const keys = placementKeys(info);
    assert.ok(keys.every((k) => /^[a-z0-9]+$/.test(k)), `${info.name}: ${keys}`);
    // Readings valid for the array: a spacing above its MN/2, n a positive count.
    const readings = [[Math.fround(1.47), info.second === 'n' ? 2 : 0.5, 0.1 + 0.2, 0.03], [1e3, 1, 123.456789012345, 0.05]];
    const pt = cstring(readingsText(info, readings)), pc = cstring(''), pa = cstring(info.name);
    const r = JSON.parse(M.UTF8ToString(M._vc_parse_data(pt, pc, defaults.error, pa)));
    [pt, pc, pa].forEach((p) => M._free(p));
    assert.equal(r.error, undefined, `${info.name}: ${r.error}`);
    assert.deepEqual(r.readings.map((x) => [x[0], ...(info.second ? [x[1]] : []), x[2], x[3]]),
      readings.map(([a, b, v, e]) => [a, ...(info.second ? [b] : []), v, e]), info.name);
    assert.deepEqual(r.warnings, [], info.name);
  }
});
