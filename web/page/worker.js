// The inversion, the posterior (kind "sample") or a profile (kind "profile"),
// off the page's thread: the same module, its progress posted back as it goes
// ({progress}), then the result.
'use strict';
importScripts('vescurve.js');

function call(M, run, text, options) {
  const cstring = (s) => {
    const n = M.lengthBytesUTF8(s) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(s, p, n);
    return p;
  };
  const pt = cstring(text), pa = cstring(options);
  const r = M.UTF8ToString(run(pt, pa));
  M._free(pt);
  M._free(pa);
  return r;
}

// The browser first runs a module in a quick compile and optimises what
// proves hot only later, so a first inversion would run at about half
// speed.  Asked to warm up ({kind: 'warm'}) while the page is idle, the
// worker runs one small inversion and one short posterior of a made-up
// sounding, quietly, drops their results and posts {warm: ms}.
const warmup = 'ab2 rhoa\n1 98.8\n2 95.6\n3 90.3\n5 77.4\n8 59.9\n12 46.2\n20 36.0\n30 35.2\n50 44.5\n80 61.3\n' +
  '120 80.2\n200 108.1\n300 130.4\n';
const ready = createVescurve();

onmessage = async (e) => {
  const M = await ready;
  if (e.data.kind === 'warm') {
    const t0 = performance.now();
    self.vescurveQuiet = true;
    call(M, M._vc_invert, warmup, '{}');
    call(M, M._vc_sample, warmup, '{"chains": 2, "samples": 300}');
    self.vescurveQuiet = false;
    postMessage({ warm: performance.now() - t0 });
    return;
  }
  const run = { sample: M._vc_sample, profile: M._vc_invert_profile }[e.data.kind] || M._vc_invert;
  postMessage(JSON.parse(call(M, run, e.data.text, e.data.options)));
};
