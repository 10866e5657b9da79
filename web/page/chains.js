// The posterior of a fixed run in parallel: each chain has its own
// generator, seeded from the run's seed and its number, and needs nothing of
// the other chains, so that each runs in a worker of its own (as many
// workers as the machine offers, at most one a chain) and the libraries
// combine them (vc_combine_chains) to the posterior one worker would give,
// bit for bit.  A run until converged looks at all its chains together
// every few thousand steps: it stays in one worker (sounding.js).
import { client, library } from './module.js';

const pool = [];  // the chains' workers, started as they are first needed

// How many workers a run of chains takes: one a chain, as many as the machine offers.
export function workersFor(chains) {
  return Math.max(1, Math.min(chains, navigator.hardwareConcurrency || 1));
}

// The pool's workers started and warmed while the page is idle, one after
// another (each as the sounding's worker warms, worker.js), so that a first
// posterior waits for none of them and a first inversion shares the machine
// with one at most; now: the rest started at once, a run waiting for them.
let warming = false;
export function startPool(chains = library.defaults.chains, now = false) {
  const want = workersFor(chains);
  const next = () => {
    if (pool.length >= want) { warming = false; return; }
    const w = client(library, 'worker.js', next);
    pool.push(w);
    w.start();
  };
  if (now) while (pool.length < want) pool.push(client(library, 'worker.js'));
  else if (!warming) { warming = true; next(); }
}

// The posterior of text with options (a fixed run's JSON, sampleOptions),
// its progress the chains' mean; combine: the worker that combines the
// chains.  Answers what vc_sample answers.
export async function sampleInParallel(combine, text, options, progress) {
  const chains = JSON.parse(options).chains || library.defaults.chains;
  startPool(chains, true);
  const n = workersFor(chains), done = new Array(chains).fill(0);
  window.vescurvePosteriorWorkers = n;
  // Worker k runs chains k, k + n, ..., each in turn.
  const parts = await Promise.all(done.map((x, c) => pool[c % n].request('sample-chain', { text, options, number: c }, (f) => {
    done[c] = f;
    progress(done.reduce((a, b) => a + b, 0) / chains);
  })));
  const failed = parts.find((r) => r.error);
  if (failed) return failed;
  return combine.request('sample-combine', { text, options, chains: parts.map((r) => r.values) });
}

// The chains stopped (their workers ended and started again): false where
// they run on the page's own thread, which cannot be stopped.
export function cancelChains() {
  let stopped = false;
  for (const w of pool) stopped = w.cancel('sample-chain') || stopped;
  return stopped;
}
