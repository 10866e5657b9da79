// The posterior's verdict: whether the chains agree, in words, before any figure.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { posteriorVerdict } from '../../page/posterior.js';

test('the verdict says first whether the chains agree, with the worst R-hat and the least ESS', () => {
  const json = (converged, rhat, ess) => ({ converged, posterior: { rhat, ess } });
  assert.equal(posteriorVerdict(json(true, { chi2: 1.004, layers: 1.008 }, { chi2: 812, layers: 433.6 })),
    'The chains agree (worst R̂ 1.01, least ESS 434).');
  const no = posteriorVerdict(json(false, { chi2: 1.02, layers: 1.252 }, { chi2: 90, layers: 12.4 }));
  assert.ok(no.startsWith('The chains disagree: run longer (worst R̂ 1.25, least ESS 12; wanted R̂ ≤ 1.01 and ESS ≥ 400).'), no);
});
