// Numbers as the page reads and shows them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { counted, decimal, digits, four, positiveList } from '../../page/format.js';

test('a typed number: a decimal comma is a point, anything else not plain is NaN', () => {
  for (const [text, want] of [['5.5', 5.5], ['5,5', 5.5], [' 3 ', 3], ['+2', 2], ['.5', 0.5], ['5.', 5], ['1e3', 1000],
    ['1,5e2', 150], ['0,05', 0.05], ['1E-2', 0.01], ['1e400', Infinity]]) {
    assert.equal(decimal(text), want, text);
  }
  for (const text of ['5,5,5', '1.000,5', '', ' ', '-1', '0x10', 'Infinity', 'NaN', '1e', '8o', '5 5', ',5', '1,'])
    assert.ok(Number.isNaN(decimal(text)), text);
});

test('four significant digits, as a person would type them', () => {
  for (const [v, want] of [[1234.5, '1235'], [10.5, '10.5'], [0.000123456, '0.0001235'], [1e-7, '1e-7'], [123456789, '123500000'],
    [Math.fround(0.1), '0.1'], [3.4028234663852886e38, '3.403e+38']]) {
    assert.equal(four(v), want, String(v));
  }
  assert.equal(digits(0.6435123, 4), 0.6435);
});

test('a count and its noun, singular for one only', () => {
  for (const [n, want] of [[0, '0 readings'], [1, '1 reading'], [2, '2 readings'], [23, '23 readings']])
    assert.equal(counted(n, 'reading'), want);
});

test('a list of positive numbers, or null', () => {
  for (const [text, want] of [['10,100', [10, 100]], ['1e-30,1e30', [1e-30, 1e30]], ['0.1', [0.1]], ['10,-5', null], ['10,0', null],
    ['1,,2', null], ['1e400', null], ['a', null], ['', null], [null, null]]) {
    assert.deepEqual(positiveList(text), want, String(text));
  }
});
