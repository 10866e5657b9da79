// The inversion, the posterior (kind "sample") or a profile (kind "profile"),
// off the page's thread: the same module, its progress posted back as it goes
// ({progress}), then the result.
'use strict';
importScripts('vescurve.js');
const ready = createVescurve();

onmessage = async (e) => {
  const M = await ready;
  const cstring = (s) => {
    const n = M.lengthBytesUTF8(s) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(s, p, n);
    return p;
  };
  const pt = cstring(e.data.text), pa = cstring(e.data.options);
  const run = { sample: M._vc_sample, profile: M._vc_invert_profile }[e.data.kind] || M._vc_invert;
  const r = JSON.parse(M.UTF8ToString(run(pt, pa)));
  M._free(pt);
  M._free(pa);
  postMessage(r);
};
