// The model in the page's address, and a model saved as JSON read back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { modelOfJson } from '../../page/exports.js';
import { modelOfQuery, queryOfModel } from '../../page/query.js';

const arrays = {
  schlumberger: { name: 'schlumberger', spacing: 'AB/2', second: 'MN/2' }, wenner: { name: 'wenner', spacing: 'a', second: null },
  'dipole-dipole': { name: 'dipole-dipole', spacing: 'a', second: 'n' },
};
const shown = { rho: [7, 70], thk: [3] };

test('a link\'s model, or the one shown and what was wrong', () => {
  for (const [search, model, words] of [
    ['?rho=10,100&thk=10', { rho: [10, 100], thk: [10], array: 'schlumberger', second: 0 }, ''],
    ['?rho=10&thk=', { rho: [10], thk: [], array: 'schlumberger', second: 0 }, ''],
    ['?rho=10,100&thk=10&mn2=0.5', { rho: [10, 100], thk: [10], array: 'schlumberger', second: 0.5 }, ''],
    ['?rho=10,100&thk=10&array=dipole-dipole&n=3', { rho: [10, 100], thk: [10], array: 'dipole-dipole', second: 3 }, ''],
    ['?rho=10,100&thk=10&array=dipole-dipole&n=0', { rho: [10, 100], thk: [10], array: 'dipole-dipole', second: 1 }, ''],
    ['?rho=10,100&thk=10&array=wenner&mn2=4', { rho: [10, 100], thk: [10], array: 'wenner', second: 0 }, ''],
    ['?rho=10,100', { ...shown, array: 'schlumberger', second: 0 }, 'not usable'],
    ['?rho=10,-5&thk=3', { ...shown, array: 'schlumberger', second: 0 }, 'not usable'],
    ['?rho=10,100&thk=10&array=Wenner', { rho: [10, 100], thk: [10], array: 'schlumberger', second: 0 }, "array 'Wenner' is not one of schlumberger, wenner, dipole-dipole"],
    ['?rho=1e400&thk=', { ...shown, array: 'schlumberger', second: 0 }, 'not usable'],
  ]) {
    const q = modelOfQuery(search, arrays, shown, '');
    assert.deepEqual(q.model, model, search);
    assert.ok(words ? q.notice.includes(words) : q.notice === '', `${search}: ${q.notice}`);
  }
  // A usable link keeps the notice before; a fault is said in place of it.
  assert.equal(modelOfQuery('?rho=1&thk=', arrays, shown, 'before. ').notice, 'before. ');
  assert.ok(modelOfQuery('?rho=1', arrays, shown, 'before. ').notice.startsWith('The link'));
});

test('a model written to the address reads back as the same doubles', () => {
  for (const model of [{ rho: [0.1 + 0.2, 1e-30, 1e30], thk: [Math.fround(1.47), 5e-324], array: 'schlumberger', second: 0 },
    { rho: [10, 100], thk: [10], array: 'schlumberger', second: 0.30000000000000004 },
    { rho: [10], thk: [], array: 'wenner', second: 0 }, { rho: [10, 100], thk: [2.5], array: 'dipole-dipole', second: 1 }]) {
    const search = queryOfModel(model, arrays);
    assert.ok(!search.includes('%2C'), search);
    assert.deepEqual(modelOfQuery(search, arrays, shown, '').model, model, search);
  }
  assert.equal(queryOfModel({ rho: [10, 100], thk: [10], array: 'schlumberger', second: 0 }, arrays), '?rho=10,100&thk=10');
  assert.equal(queryOfModel({ rho: [10, 100], thk: [10], array: 'dipole-dipole', second: 1 }, arrays), '?rho=10,100&thk=10&array=dipole-dipole&n=1');
});

test('a model saved as JSON loads back only as a model', () => {
  const ok = () => true;
  assert.deepEqual(modelOfJson('{"rho":[10,100],"thk":[10],"array":"dipole-dipole","n":2}\n', arrays, ok),
    { rho: [10, 100], thk: [10], array: 'dipole-dipole', second: 2 });
  assert.deepEqual(modelOfJson('{"rho":[10,100],"thk":[10]}', arrays, ok), { rho: [10, 100], thk: [10], array: 'schlumberger', second: 0 });
  assert.deepEqual(modelOfJson('{"rho":[10],"thk":[],"array":"dipole-dipole"}', arrays, ok), { rho: [10], thk: [], array: 'dipole-dipole', second: 1 });
  for (const text of ['{"rho": [10, -1], "thk": [5]}', '{"rho": [10, 100], "thk": []}', '{"rho": [10, "100"], "thk": [5]}',
    '{"rho": [10, 100], "thk": [5], "array": "Wenner"}', 'not json', 'null', '[]', '{"rho": [1e999], "thk": []}'])
    assert.equal(modelOfJson(text, arrays, ok), null, text);
  // And the libraries have the last word.
  assert.equal(modelOfJson('{"rho":[10,100],"thk":[10]}', arrays, () => null), null);
});
