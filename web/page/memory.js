// Strings and numbers into the module's memory and back: shared by the page
// and its worker.

// A string as a C string in the module's memory; the caller frees it.
export function cstring(M, s) {
  const n = M.lengthBytesUTF8(s) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(s, p, n);
  return p;
}

// Numbers as doubles in the module's memory (at least one slot); the caller frees them.
export function doubles(M, values) {
  const p = M._malloc(8 * Math.max(1, values.length));
  M.HEAPF64.set(values, p / 8);
  return p;
}

// fn(text, options), both strings, and the text it answers.
export function callText(M, fn, text, options) {
  const pt = cstring(M, text), pa = cstring(M, options);
  const r = M.UTF8ToString(fn(pt, pa));
  M._free(pt);
  M._free(pa);
  return r;
}

// The module's entry for a request's kind: the inversion, the posterior or a profile.
export function entry(M, kind) {
  return { invert: M._vc_invert, sample: M._vc_sample, profile: M._vc_invert_profile }[kind];
}
