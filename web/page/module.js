// The libraries in WebAssembly (vescurve.js): their defaults, the curve, the
// result file and the data file's reader on the page's thread, and one
// client for the worker that runs the inversion, the posterior and a profile.
import { answer, cstring, doubles, textBytes } from './memory.js';

// The module and what the page asks of it, once load() has loaded it.
export const library = {};

export async function load() {
  const M = await createVescurve();
  // The libraries' defaults, limits and arrays: their names and the names of their spacings.
  const defaults = JSON.parse(M.UTF8ToString(M._vc_defaults()));
  const spacingText = M.UTF8ToString(M._vc_spacings_text()).trim().split('\n');

  // The curve of a model at readings (s1, s2): values and their text, or the libraries' refusal.
  function curve(rho, thk, array, s1, s2) {
    const n = s1.length;
    const pr = doubles(M, rho), pt = doubles(M, thk), p1 = doubles(M, s1), p2 = doubles(M, s2), out = doubles(M, new Array(n).fill(0));
    const pa = cstring(M, array);
    const r = JSON.parse(M.UTF8ToString(M._vc_curve(rho.length, pr, pt, pa, n, p1, p2, out)));
    const values = Array.from(M.HEAPF64.subarray(out / 8, out / 8 + n));
    [pr, pt, p1, p2, out, pa].forEach((p) => M._free(p));
    return r.error ? { values: null, text: null, error: r.error } : { values, text: r.text };
  }

  function resultFile(rho, thk) {
    const pr = doubles(M, rho), pt = doubles(M, thk);
    const text = M.UTF8ToString(M._vc_result_file(rho.length, pr, pt));
    M._free(pr);
    M._free(pt);
    return text;
  }

  // A data file's readings and warnings for the array, errors not given
  // taken as error; or its refusal, naming its line.
  function parseData(text, columns, error, array) {
    const pt = cstring(M, text), pc = cstring(M, columns), pa = cstring(M, array);
    const r = JSON.parse(M.UTF8ToString(M._vc_parse_data(pt, pc, error, pa)));
    [pt, pc, pa].forEach((p) => M._free(p));
    return r;
  }

  // The misfit of a model to readings [[s1, s2, rhoa, err], ...] of the
  // array, the segments of MN/2 (or n) in shifts ([[second, factor], ...])
  // shifted: {chi2, n, chi2_per_n, rms_percent, response, residuals}, or the
  // libraries' refusal.
  function misfit(readings, rho, thk, array, shifts = []) {
    const col = (j, rows) => doubles(M, rows.map((x) => x[j]));
    const ps = [col(0, readings), col(1, readings), col(2, readings), col(3, readings), doubles(M, rho), doubles(M, thk),
      col(0, shifts), col(1, shifts), cstring(M, array)];
    const r = JSON.parse(M.UTF8ToString(M._vc_misfit(ps[8], readings.length, ps[0], ps[1], ps[2], ps[3], rho.length, ps[4], ps[5],
      shifts.length, ps[6], ps[7])));
    ps.forEach((p) => M._free(p));
    return r;
  }

  // The apparent chargeability (mV/V) of a model whose layers have m (mV/V)
  // at readings (s1, s2): values and their text, or the libraries' refusal.
  function chargeabilityCurve(rho, thk, m, array, s1, s2) {
    const n = s1.length;
    const ps = [doubles(M, rho), doubles(M, thk), doubles(M, m), doubles(M, s1), doubles(M, s2), doubles(M, new Array(n).fill(0)), cstring(M, array)];
    const r = JSON.parse(M.UTF8ToString(M._vc_chargeability_curve(rho.length, ps[0], ps[1], ps[2], ps[6], n, ps[3], ps[4], ps[5])));
    const values = Array.from(M.HEAPF64.subarray(ps[5] / 8, ps[5] / 8 + n));
    ps.forEach((p) => M._free(p));
    return r.error ? { values: null, text: null, error: r.error } : { values, text: r.text };
  }

  // The joint misfit of a model with m (mV/V) to readings [[s1, s2, rhoa,
  // err], ...] and their chargeabilities [[ma, ma_err], ...] (mV/V):
  // misfit's figures, the two parts and the m_a response, or the refusal.
  function misfitIp(readings, ma, rho, thk, m, array) {
    const col = (j, rows) => doubles(M, rows.map((x) => x[j]));
    const ps = [col(0, readings), col(1, readings), col(2, readings), col(3, readings), col(0, ma), col(1, ma),
      doubles(M, rho), doubles(M, thk), doubles(M, m), cstring(M, array)];
    const r = JSON.parse(M.UTF8ToString(M._vc_misfit_ip(ps[9], readings.length, ps[0], ps[1], ps[2], ps[3], ps[4], ps[5],
      rho.length, ps[6], ps[7], ps[8])));
    ps.forEach((p) => M._free(p));
    return r;
  }

  // The format of a file's bytes (memory.js textBytes) that the libraries read as a multi-electrode line, or ''.
  function lineFormat(text) {
    const bytes = textBytes(text), p = M._malloc(Math.max(1, bytes.length));
    M.HEAPU8.set(bytes, p);
    const f = M.UTF8ToString(M._vc_line_format(p, bytes.length));
    M._free(p);
    return f;
  }

  // Every line file format's name, as --format takes them.
  const lineFormats = JSON.parse(M.UTF8ToString(M._vc_line_format_names()));

  // A request of the worker's protocol run here, on the page's thread.
  const run = (kind, payload) => { const r = answer(M, kind, payload); return typeof r === 'string' ? JSON.parse(r) : r; };

  Object.assign(library, {
    defaults, arrays: Object.fromEntries(defaults.arrays.map((a) => [a.name, a])),
    spacingText, spacings: spacingText.map(Number), curve, resultFile, parseData, misfit, chargeabilityCurve, misfitIp, lineFormat, lineFormats, run,
  });
}

// One worker (worker.js) and its requests: request(kind, {text, options},
// progress) answers the result, progress(f) hearing how far it is.  Each
// request has its id, and the worker answers by it.  Where no worker
// starts (a page opened from the disk) or one fails, the module runs the
// requests here.  warmed(ms), if given, asks the started worker to warm up.
export function client(lib, url, warmed) {
  let worker = null;  // null: not started yet; false: none
  let next = 0;
  const pending = new Map();  // id: {kind, payload, progress, resolve}
  const here = (job) => { if (job.kind !== 'warm') job.resolve(lib.run(job.kind, job.payload)); };

  function start() {
    if (worker !== null) return worker;
    try {
      worker = new Worker(url);
    } catch (e) {
      worker = false;
      return worker;
    }
    worker.onmessage = (e) => {
      const job = pending.get(e.data.id);
      if (!job) return;
      if (e.data.progress !== undefined) {
        if (job.progress) job.progress(e.data.progress);
        return;
      }
      pending.delete(e.data.id);
      job.resolve(e.data.result);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      worker = false;
      const jobs = [...pending.values()];
      pending.clear();
      jobs.forEach(here);
    };
    if (warmed) request('warm').then((r) => warmed(r.warm));
    return worker;
  }

  function post(job) {
    // Here, after the page has shown that the work began.
    if (!start()) return setTimeout(() => here(job), 0);
    const id = ++next;
    pending.set(id, job);
    worker.postMessage({ id, kind: job.kind, payload: job.payload });
  }

  function request(kind, payload, progress) {
    return new Promise((resolve) => post({ kind, payload, progress, resolve }));
  }

  // The work of a kind stopped: a worker busy in the module hears no
  // message, so it is ended, its requests of that kind answered
  // {error: 'cancelled', cancelled: true}, and the others sent again to a
  // new one.  Work on the page's own thread cannot be stopped: false.
  function cancel(kind) {
    if (!worker) return false;
    worker.terminate();
    worker = null;
    const jobs = [...pending.values()];
    pending.clear();
    for (const job of jobs) {
      if (job.kind === 'warm') continue;
      if (job.kind === kind) job.resolve({ error: 'cancelled', cancelled: true });
      else post(job);
    }
    return true;
  }

  return { start, request, cancel };
}
