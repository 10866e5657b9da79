// Numbers as the page shows and reads them.

// Four significant digits, as a person would type them: 1234.5 is "1235".
export const four = (v) => String(Number(v.toPrecision(4)));

// A count and its noun, singular for one: "1 reading", "23 readings".
export const counted = (n, noun) => `${n} ${noun}${n === 1 ? '' : 's'}`;

// A number of n significant digits, as a number.
export const digits = (v, n) => Number(v.toPrecision(n));

// A number as people type one: a decimal comma as the data files take it
// ("5,5" is 5.5); anything else that is not a plain number is NaN, never
// a number with its comma dropped.
export function decimal(text) {
  const t = text.trim();
  const s = /^[+]?\d+,\d+(?:[eE][+-]?\d+)?$/.test(t) ? t.replace(',', '.') : t;
  return s === '' || !/^[+]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(s) ? NaN : Number(s);
}

// A comma-separated list of positive finite numbers, or null.
export function positiveList(s) {
  if (s === null || s === '') return null;
  const v = s.split(',').map(Number);
  return v.every((x) => Number.isFinite(x) && x > 0) ? v : null;
}
