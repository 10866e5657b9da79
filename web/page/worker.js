// The inversion, the posterior or a profile off the page's thread.  A
// request is {id, kind, payload: {text, options}}; the worker answers
// {id, progress} as it goes, then {id, result}.  It runs one request at a
// time, in the order they come.
import { answer, callText } from './memory.js';

importScripts('vescurve.js');

// The browser first runs a module in a quick compile and optimises what
// proves hot only later, so a first inversion would run at about half
// speed.  Asked to warm up (kind "warm") while the page is idle, the worker
// runs one small inversion and one short posterior of a made-up sounding,
// quietly, drops their results and answers {warm: ms}.
const warmup = 'ab2 rhoa\n1 98.8\n2 95.6\n3 90.3\n5 77.4\n8 59.9\n12 46.2\n20 36.0\n30 35.2\n50 44.5\n80 61.3\n' +
  '120 80.2\n200 108.1\n300 130.4\n';
const ready = createVescurve();

self.onmessage = async (e) => {
  const M = await ready;
  const { id, kind, payload } = e.data;
  if (kind === 'warm') {
    const t0 = performance.now();
    callText(M, M._vc_invert, warmup, '{}');
    callText(M, M._vc_sample, warmup, '{"chains": 2, "samples": 300}');
    postMessage({ id, result: { warm: performance.now() - t0 } });
    return;
  }
  // The module's progress reaches the page under the request's id.
  self.vescurveOnProgress = (progress) => postMessage({ id, progress });
  try {
    const r = answer(M, kind, payload);
    // A chain's numbers go to the page as they are, moved rather than copied.
    if (typeof r !== 'string') postMessage({ id, result: r }, r.values ? [r.values.buffer] : []);
    else postMessage({ id, result: JSON.parse(r) });
  } finally {
    self.vescurveOnProgress = undefined;
  }
};
