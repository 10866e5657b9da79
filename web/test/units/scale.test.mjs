// The plots' scales and ticks, and the section's colours.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { axis, colour, decades, depthDecades, label, ticks } from '../../page/scale.js';

test('decades hold the range, at least one, at the limits of a double too', () => {
  for (const [lo, hi, want] of [[1, 1000, [0, 3]], [3, 3e4, [0, 5]], [0.5, 0.5, [-1, 0]], [10, 10, [1, 2]],
    [0.09, 0.11, [-2, 0]], [1e-30, 1e30, [-30, 30]], [5e-324, 1.7976931348623157e308, [-324, 309]],
    // Single-precision spacings (the program's): 1.47 as a float is above 1.47.
    [Math.fround(1.47), Math.fround(1000), [0, 3]]]) {
    assert.deepEqual(decades(lo, hi).map((e) => e + 0), want, `${lo}..${hi}`);  // -0 is 0
  }
});

test('an axis maps its decades onto its box and back, y up or down', () => {
  const box = { x0: 70, x1: 600, y0: 20, y1: 380 };
  for (const flipY of [false, true]) {
    const a = axis(box, [0, 3], [-1, 4], flipY);
    assert.equal(a.sx(1), 70);
    assert.equal(a.sx(1000), 600);
    assert.equal(a.sy(0.1), flipY ? 20 : 380);
    assert.equal(a.sy(1e4), flipY ? 380 : 20);
    for (const v of [0.37, 1, 5.5, 123.456, 999]) {
      assert.ok(Math.abs(a.ix(a.sx(v)) / v - 1) < 1e-12, `x ${v}`);
      assert.ok(Math.abs(a.iy(a.sy(v)) / v - 1) < 1e-12, `y ${v} ${flipY}`);
    }
    // Larger values lie further right, and up (or down when flipped).
    assert.ok(a.sx(20) > a.sx(10));
    assert.ok(flipY ? a.sy(20) > a.sy(10) : a.sy(20) < a.sy(10));
  }
});

test('a decade\'s label is written out from 1e-4 to 1e4, beyond as 1eN', () => {
  for (const [e, want] of [[-5, '1e-5'], [-3, '0.001'], [-2, '0.01'], [-1, '0.1'], [0, '1'], [2, '100'], [4, '10000'], [5, '1e5'], [30, '1e30']])
    assert.equal(label(e), want);
});

// Math.pow(10, -4) is 0.00009999999999999999 in V8: a label built from it would show 20 digits.
test('the decade 1e-4 is labelled 0.0001', () => {
  assert.equal(label(-4), '0.0001');
});

test('linear ticks step by 1, 2 or 5 of a power of ten, without rounding noise', () => {
  for (const [a, b, n, want] of [[0, 100, 8, [0, 20, 40, 60, 80, 100]], [0, 10, 10, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]],
    [0.1, 0.7, 6, [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]], [-37, 12, 6, [-30, -20, -10, 0, 10]],
    [95.5, 104.2, 6, [96, 98, 100, 102, 104]], [1234, 1236, 8, [1234, 1234.5, 1235, 1235.5, 1236]]]) {
    assert.deepEqual(ticks(a, b, n), want, `${a}..${b} by ${n}`);
  }
});

test('ticks end for any finite range: narrower than the doubles there, empty, or not finite', () => {
  // A survey at an elevation of 1e18: the step is below half the doubles' spacing.
  const high = ticks(1e18, 1e18 + 1024, 6);
  assert.ok(high.length >= 1 && high.length <= 8 && high.every((v) => v >= 1e18 && v <= 1e18 + 1024), String(high));
  for (const [a, b, want] of [[5, 5, [5]], [7, 3, []], [0, Infinity, []], [NaN, 1, []], [-1.7976931348623157e308, 1.7976931348623157e308, null]]) {
    const got = ticks(a, b, 6);
    if (want) assert.deepEqual(got, want, `${a}..${b}`); else assert.ok(got.length <= 8, `${a}..${b}: ${got}`);
  }
});

test('the staircase\'s depths run from a decade above the first interface to twice the deepest', () => {
  // A thin top layer gets its height; a 40 m model is not drawn to 10 000 m.
  assert.deepEqual(depthDecades([0.3, 0.2, 5], null, [0, 4]), [-2, 2]);
  assert.deepEqual(depthDecades([5, 15, 20], null, [0, 4]), [-1, 2]);
  // Deep enough for the fit's depth of investigation, and no deeper for a shallow one or none.
  for (const [doi, want] of [[{ likely: 300, possible: 900 }, [-1, 4]], [{ likely: 10, possible: 20 }, [-1, 2]],
    [{ likely: 0, possible: 0 }, [-1, 2]], [{ likely: 5, possible: Infinity }, [-1, 2]], [null, [-1, 2]]])
    assert.deepEqual(depthDecades([5, 15, 20], null, [0, 4], doi), want, JSON.stringify(doi));
  // The fit's interfaces widen them; a half-space keeps the spacings'.
  assert.deepEqual(depthDecades([10], [{ depth: 0, thickness: 0.4 }, { depth: 0.4, thickness: 300 }, { depth: 300.4 }], [0, 4]), [-2, 3]);
  assert.deepEqual(depthDecades([], null, [0, 4]), [0, 4]);
});

test('colours run from the first stop to the last, clamped outside', () => {
  assert.equal(colour(0), 'rgb(8,48,107)');
  assert.equal(colour(-3), 'rgb(8,48,107)');
  assert.equal(colour(1), 'rgb(127,39,4)');
  assert.equal(colour(7), 'rgb(127,39,4)');
  assert.equal(colour(0.5), 'rgb(199,233,192)');
});
