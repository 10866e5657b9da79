// The page's inversion and posterior times against the native program's on
// the same files, and the page's screenshots at a laptop's and a phone's size.
//   node tools/page_speed.mjs SITE_DIR BUILD_DIR EXAMPLES_DIR SHOTS_DIR [RUNS]
// Needs the browser test's puppeteer-core (web/test/run.sh installs it) and
// Chromium (CHROMIUM, default /usr/bin/chromium).  Each figure is the median
// of RUNS runs (default 6); the posterior a fixed run of 4 chains x 2000
// steps (run until converged, both page and program stop at the 30 s
// budget), in the page's workers (a fixed run's chains a worker each), the
// native one timed on one core (taskset -c 0), on as many cores as the
// page had workers (taskset -c 0-N), and on the machine's cores.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { serve } from '../web/test/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(path.join(here, '../web/test/package.json'))('puppeteer-core');
const [site, build, examples, shots, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 6);
const invert = path.join(build, 'invert/vescurve-invert');
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
// pin: the cores as taskset takes them ('0', '0-3'), or none.
const nativeMs = (args, pin) => {
  const t0 = process.hrtime.bigint();
  execFileSync(pin ? 'taskset' : invert, pin ? ['-c', pin, invert, ...args] : args, { maxBuffer: 1 << 28 });
  return Number(process.hrtime.bigint() - t0) / 1e6;
};

const server = await serve(site);
const origin = server.origin;
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage'] });

async function open(width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.evaluateOnNewDocument(() => localStorage.clear());
  await page.goto(origin + '/?rho=10,100&thk=10');
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => window.vescurveWorkerWarm !== undefined, { timeout: 120000 });
  return page;
}
async function load(page, file) {
  await (await page.$('#data-file')).uploadFile(file);
  await page.waitForFunction((n) => document.getElementById('data-message').textContent.startsWith(n), {}, path.basename(file));
}
// One run of the button's work (invert or sample), its time as the page measured it.
async function timed(page, button, pane, key) {
  await page.$eval(pane, (e) => { e.textContent = ''; });
  await page.click(button);
  await page.waitForFunction((p) => document.querySelector(p).textContent !== '', { timeout: 300000 }, pane);
  return page.evaluate((k) => window[k], key);
}

try {
  const page = await open(1366, 900);
  const field = path.join(examples, 'field-sounding.dat'), segmented = path.join(examples, 'segmented-sounding.dat');
  for (const [file, args] of [[field, []], [segmented, ['--segment-shift']]]) {
    await load(page, file);
    if (args.length) await page.click('#segment-shift');
    const inPage = [], native = [];
    for (let i = 0; i < runs; ++i) {
      inPage.push(await timed(page, '#invert', '#inversion-json', 'vescurveInversionMs'));
      native.push(nativeMs(['--json', ...args, file]));
    }
    console.log(`inversion of ${path.basename(file)}${args.length ? ' (segment shifts)' : ''}: median of ${runs}: ` +
      `${median(inPage).toFixed(0)} ms in the page's worker, ${median(native).toFixed(0)} ms native; ratio ${(median(inPage) / median(native)).toFixed(2)}`);
    const sPage = [], sOne = [], sSame = [], sAll = [], steps = ['--samples', '2000'];
    await page.$eval('#samples', (e) => { e.value = '2000'; });
    const sampleRuns = Math.max(1, Math.ceil(runs / 2));
    for (let i = 0; i < sampleRuns; ++i) {
      sPage.push(await timed(page, '#sample', '#sample-json', 'vescurveSampleMs'));
      const workers = (await page.evaluate(() => window.vescurvePosteriorWorkers)) || 1;
      sOne.push(nativeMs(['--sample', '--json', ...steps, ...args, file], '0'));
      sSame.push(nativeMs(['--sample', '--json', ...steps, ...args, file], workers > 1 ? `0-${workers - 1}` : '0'));
      sAll.push(nativeMs(['--sample', '--json', ...steps, ...args, file]));
    }
    const workers = (await page.evaluate(() => window.vescurvePosteriorWorkers)) || 1;
    const same = (await page.$eval('#sample-json', (e) => e.textContent)) === execFileSync(invert, ['--sample', '--json', ...steps, ...args, file], { maxBuffer: 1 << 28 }).toString();
    console.log(`posterior of ${path.basename(file)} (4 chains x 2000 steps): median of ${sampleRuns}: ${median(sPage).toFixed(0)} ms in the page's ` +
      `${workers} worker(s), ${median(sOne).toFixed(0)} ms native on one core, ${median(sSame).toFixed(0)} ms native on ${workers} core(s) ` +
      `(ratio ${(median(sPage) / median(sSame)).toFixed(2)}), ${median(sAll).toFixed(0)} ms native on the machine's cores; the same JSON: ${same}`);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(shots, `web-1366-${path.basename(file, '.dat')}.png`) });
    if (args.length) await page.click('#segment-shift');
  }
  await (await page.$('#survey-file')).uploadFile(path.join(examples, 'profile-survey.csv'));
  await page.waitForFunction(() => document.getElementById('survey-json').textContent !== '', { timeout: 120000 });
  await page.evaluate(() => document.getElementById('section-panel').scrollIntoView());
  await page.screenshot({ path: path.join(shots, 'web-1366-survey.png') });
  await page.close();
  const phone = await open(390, 844);
  await load(phone, field);
  await timed(phone, '#invert', '#inversion-json', 'vescurveInversionMs');
  await phone.evaluate(() => document.getElementById('plot').scrollIntoView());
  await phone.screenshot({ path: path.join(shots, 'web-390-field-sounding.png') });
  await (await phone.$('#survey-file')).uploadFile(path.join(examples, 'profile-survey.csv'));
  await phone.waitForFunction(() => document.getElementById('survey-json').textContent !== '', { timeout: 120000 });
  await phone.evaluate(() => document.getElementById('section-panel').scrollIntoView());
  await phone.screenshot({ path: path.join(shots, 'web-390-survey.png') });
} finally {
  await browser.close();
  server.close();
}
