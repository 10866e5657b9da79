// The data file's columns and the texts written in them: the readings as
// the inversion takes them, and the CSV exports.  The names come from the
// libraries (vc_defaults: an array's "spacing" and "second"); this table
// turns them into the column keys the data file's reader takes.
const KEYS = { 'AB/2': 'ab2', a: 'a', 'MN/2': 'mn2', n: 'n' };

// The column keys of an array's placement: [spacing] or [spacing, second].
export function placementKeys(info) {
  return info.second ? [KEYS[info.spacing], KEYS[info.second]] : [KEYS[info.spacing]];
}

// The key of an array's second placement value (mn2 or n), or undefined.
export function secondKey(info) { return info.second ? KEYS[info.second] : undefined; }

// A reading [spacing, second, ...rest] in the columns of its array.
const row = (info, [a, b, ...rest]) => (info.second ? [a, b, ...rest] : [a, ...rest]);

// Readings [spacing, second, rhoa, err] as a data file: a header naming
// the columns, then a reading a line in full (shortest round-trip numbers,
// so the same doubles).
export function readingsText(info, readings) {
  return [...placementKeys(info), 'rhoa', 'err'].join(' ') + '\n' + readings.map(([a, b, r, e]) => row(info, [a, b, r, e]).join(' ')).join('\n') + '\n';
}

// Rows under a header of the placement's keys and more columns, as CSV.
export function csv(info, columns, rows) {
  return [...placementKeys(info), ...columns].join(',') + '\n' + rows.map((r) => row(info, r).join(',') + '\n').join('');
}
