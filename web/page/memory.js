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

// A file's bytes kept as a string of one character a byte (what
// fileBytes reads), so that it keeps in the browser's storage; a text with
// characters past a byte (kept by an earlier page) is taken as UTF-8.
export function textBytes(text) {
  return /[^\x00-\xff]/.test(text) ? new TextEncoder().encode(text) : Uint8Array.from(text, (c) => c.charCodeAt(0));
}
export function fileBytes(buffer) {
  const b = new Uint8Array(buffer);
  let s = '';
  for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
  return s;
}

// One chain of a fixed posterior run ({text, options, number}): {values:
// its numbers (a Float64Array)} or the libraries' refusal.
function sampleChain(M, { text, options, number }) {
  const pt = cstring(M, text), po = cstring(M, options);
  const r = JSON.parse(M.UTF8ToString(M._vc_sample_chain(pt, po, number)));
  M._free(pt);
  M._free(po);
  if (r.error) return r;
  const at = M._vc_chain_buffer() / 8;
  return { values: M.HEAPF64.slice(at, at + r.count) };
}

// A fixed run's posterior from its chains' numbers ({text, options, chains:
// [Float64Array, ...]}, in order), as its JSON text.
function combineChains(M, { text, options, chains }) {
  const total = chains.reduce((n, c) => n + c.length, 0);
  const pv = M._malloc(8 * Math.max(1, total)), pc = M._malloc(4 * Math.max(1, chains.length));
  let at = pv / 8;
  chains.forEach((c, k) => { M.HEAPF64.set(c, at); at += c.length; M.HEAP32[pc / 4 + k] = c.length; });
  const pt = cstring(M, text), po = cstring(M, options);
  const r = M.UTF8ToString(M._vc_combine_chains(pt, po, chains.length, pc, pv));
  [pv, pc, pt, po].forEach((p) => M._free(p));
  return r;
}

// An area survey's bytes inverted, and the map of payload.quantity over
// payload.cells cells (vc_invert_area).
function invertArea(M, { text, options, format = '', quantity = '', cells = 60 }) {
  const bytes = textBytes(text), pb = M._malloc(Math.max(1, bytes.length));
  M.HEAPU8.set(bytes, pb);
  const ps = [cstring(M, format), cstring(M, options), cstring(M, quantity)];
  const r = M.UTF8ToString(M._vc_invert_area(pb, bytes.length, ...ps, cells));
  [pb, ...ps].forEach((p) => M._free(p));
  return r;
}

// A request {text, options} of a kind answered by the module, as its JSON
// text: a profile's text passed as the file's bytes, as they are (a line
// file may hold Latin-1 or NUL bytes), read as payload.format if it names one; a posterior's chain as its numbers.
export function answer(M, kind, payload) {
  if (kind === 'sample-chain') return sampleChain(M, payload);
  if (kind === 'sample-combine') return combineChains(M, payload);
  if (kind === 'area') return invertArea(M, payload);
  if (kind !== 'profile') return callText(M, entry(M, kind), payload.text, payload.options);
  const bytes = textBytes(payload.text);
  const pb = M._malloc(Math.max(1, bytes.length)), po = cstring(M, payload.options);
  M.HEAPU8.set(bytes, pb);
  // A format named reads the bytes as that line file's, whatever they hold.
  const pf = payload.format ? cstring(M, payload.format) : 0;
  const r = M.UTF8ToString(pf ? M._vc_invert_line_bytes(pb, bytes.length, pf, po) : M._vc_invert_profile_bytes(pb, bytes.length, po));
  [pb, po, pf].forEach((p) => { if (p) M._free(p); });
  return r;
}
