// The inversion off the page's thread: the same module, its progress posted
// back as it goes (vc_invert posts {progress}), then the result.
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
  const r = JSON.parse(M.UTF8ToString(M._vc_invert(pt, pa)));
  M._free(pt);
  M._free(pa);
  postMessage(r);
};
