// The page in a real browser: the system's Chromium, driven through the
// DevTools protocol by puppeteer-core.  Checks the curve against the native
// programs' bits, editing, a data file, an inversion against vescurve-invert
// --json, an exported result file against the sounding program's, a bad file,
// the keyboard and phone width; times the redraw and the inversion; and takes
// the screenshots the README shows.
//   node page_test.mjs SITE_DIR BUILD_DIR EXAMPLES_DIR SHOTS_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

const [site, build, examples, shots] = process.argv.slice(2);
const forward = path.join(build, 'forward/vescurve-forward');
const invert = path.join(build, 'invert/vescurve-invert');
let failures = 0;
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok || !detail ? '' : ': ' + detail}`);
  if (!ok) ++failures;
}

const server = await serve(site);
const origin = server.origin;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // Chromium will not start as root without --no-sandbox; a user's run keeps the sandbox.
  args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'vescurve-downloads-'));
const outside = [];
const missing = [];  // answers of 404: a load that logs a missing file

async function open(query, width = 1280, height = 1100) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  page.on('request', (r) => { if (!/^(http:\/\/127\.0\.0\.1|data:|blob:)/.test(r.url())) outside.push(r.url()); });
  page.on('pageerror', (e) => check('no error on the page', false, e.message));
  page.on('response', (r) => { if (r.status() === 404) missing.push(r.url()); });
  // Each page starts with nothing kept from another; a reload keeps what it kept.
  await page.evaluateOnNewDocument(() => {
    if (!sessionStorage.getItem('vescurve-test-page')) { localStorage.clear(); sessionStorage.setItem('vescurve-test-page', '1'); }
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.goto(origin + '/' + query);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

const curveColumn = (page) => page.$$eval('#curve tbody tr', (rows) => rows.map((r) => r.lastElementChild.textContent));
const spacings = (page) => page.$$eval('#curve tbody tr', (rows) => rows.map((r) => r.firstElementChild.textContent));

// The native program's values for the same readings.
function nativeCurve(args) {
  return execFileSync(forward, args).toString().trim().split('\n').map((l) => l.split(' ').pop());
}

// A finished download: the file there, not empty, and its size the same over
// 50 ms (the browser may create it before writing it).  Up to 20 s: a loaded
// machine writes late.  The file is removed once read.
async function waitForDownload(name) {
  const file = path.join(downloads, name);
  const size = () => (fs.existsSync(file) ? fs.statSync(file).size : -1);
  for (let i = 0, last = -1; i < 400; ++i) {
    const now = size();
    if (now > 0 && now === last) {
      // Taken away once read, so that the next download of the name is not "name (1)".
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return bytes;
    }
    last = now;
    await new Promise((r) => setTimeout(r, 50));
  }
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

// Screenshots at a laptop's and a phone's size (page-1366-NAME.png,
// page-390-NAME.png), the element id scrolled to the top, the page back
// at its own size after.
async function shotsAtBothSizes(page, name, id) {
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const was = page.viewport();
  for (const [w, h] of [[1366, 900], [390, 844]]) {
    await page.setViewport({ width: w, height: h });
    await frame();
    await page.evaluate((e) => document.getElementById(e).scrollIntoView(), id);
    await frame();
    await page.screenshot({ path: path.join(shots, `page-${w}-${name}.png`) });
  }
  await page.setViewport(was);
  await frame();
}

try {
  // 1. The ideal Schlumberger curve: the 70-point filter's floats, bit for bit.
  let page = await open('?rho=10,100&thk=10');
  const ab = await spacings(page);
  const shown = await curveColumn(page);
  const want = nativeCurve(['--rho', '10,100', '--thk', '10', '--array', 'schlumberger', '--ab2', ab.join(',')]);
  check('32 readings in the curve table', shown.length === 32);
  check('the curve has the native library\'s bits (70-point, float)',
    shown.every((v, i) => Math.fround(Number(v)) === Number(want[i])), `${shown[0]} vs ${want[0]}`);
  await page.screenshot({ path: path.join(shots, 'page-model.png') });

  // 2. The exported result file is the sounding program's, byte for byte.
  await page.click('#export-result');
  const exported = await waitForDownload('vescurve.out');
  const program = fs.readFileSync(path.join(examples, 'two-layer.out'));
  check('the exported result file is the program\'s 800 bytes', exported !== null && exported.equals(program),
    exported ? `${exported.length} bytes` : 'no file');
  await page.click('#export-csv');
  const csv = await waitForDownload('vescurve-curve.csv');
  check('the CSV holds the table', csv !== null && csv.toString().split("\n")[1] === `${ab[0]},0,${shown[0]}`,
    csv ? csv.toString().split('\n').slice(0, 2).join(' | ') : 'no file');

  await page.click('#export-svg');
  const svg = await waitForDownload('vescurve.svg');
  check('the SVG export is a picture with its axes and no handles', svg !== null && svg.toString().startsWith('<svg') &&
    svg.toString().includes('AB/2 (m)') && !svg.toString().includes('handle') && !svg.toString().includes('<rect\n'));
  check('and opens alone at its size, in a sans-serif font, with a title and the model', svg !== null &&
    /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="960" height="500" viewBox="0 0 960 500" font-family="[^"]*sans-serif"/.test(svg.toString()) &&
    svg.toString().includes('>vescurve model</text>') && svg.toString().includes('the model: ρ 10, 100 Ω·m; h 10 m; schlumberger, mn2 0'),
    svg ? svg.toString().slice(0, 160) : '');
  await page.click('#export-png');
  const png = await waitForDownload('vescurve.png');
  check('the PNG export is a PNG', png !== null && png.subarray(1, 4).toString() === 'PNG');
  await page.click('#export-model');
  const model = await waitForDownload('vescurve-model.json');
  check('the model exports as JSON', model !== null && JSON.parse(model.toString()).rho.join() === '10,100');
  // And loads back over an edited model.
  const savedModel = path.join(downloads, 'saved-model.json');
  fs.writeFileSync(savedModel, model);
  await page.evaluate(() => { history.replaceState(null, '', '?'); });
  const r0 = await page.$('#model input[data-param="rho"][data-k="0"]');
  await r0.click({ clickCount: 3 });
  await r0.type('55');
  await page.waitForFunction(() => location.search.startsWith('?rho=55,'));
  await (await page.$('#load-model')).uploadFile(savedModel);
  await page.waitForFunction(() => location.search.startsWith('?rho=10,100'), { timeout: 5000 }).catch(() => {});
  check('a model saved as JSON loads back', (await page.$eval('#model input[data-param="rho"][data-k="0"]', (e) => e.value)) === '10' &&
    (await curveColumn(page)).join() === shown.join());
  const notModel = path.join(downloads, 'not-model.json');
  fs.writeFileSync(notModel, '{"rho": [10, -1], "thk": [5]}');
  await (await page.$('#load-model')).uploadFile(notModel);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('not a model'), { timeout: 5000 }).catch(() => {});
  check('and a file that is not one is refused, the model kept', (await page.$eval('#status', (e) => e.textContent)).includes('not-model.json is not a model') &&
    (await curveColumn(page)).join() === shown.join());

  // 3. Dragging the basement's resistivity to the right raises it.
  const box = await (await page.$('#handle-rho-1')).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x - 40, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => !location.search.includes('rho=10,100&'));
  const dragged = await page.$eval('#model input[data-param="rho"][data-k="1"]', (e) => Number(e.value));
  check('dragging a layer to the left lowers its resistivity', dragged < 100 && dragged > 10, String(dragged));

  // Editing a layer moves the curve and the URL.
  const input = await page.$('#model input[data-param="rho"][data-k="1"]');
  await input.click({ clickCount: 3 });
  await input.type('1000');
  await page.waitForFunction(() => location.search.includes('rho=10,1000'));
  const edited = await curveColumn(page);
  const wantEdited = nativeCurve(['--rho', '10,1000', '--thk', '10', '--array', 'schlumberger', '--ab2', ab.join(',')]);
  check('an edited layer gives the native curve', edited.every((v, i) => Math.fround(Number(v)) === Number(wantEdited[i])));

  // A decimal comma is a decimal point, as in the data files: "5,5" is 5.5, never 55.
  const thick = await page.$('#model input[data-param="thk"][data-k="0"]');
  await thick.click({ clickCount: 3 });
  await thick.type('5,5');
  await page.waitForFunction(() => location.search.includes('thk=5.5'));
  check('a thickness typed as 5,5 is 5.5', (await page.evaluate(() => location.search)).includes('thk=5.5'));
  await thick.click({ clickCount: 3 });
  await thick.type('5,5,5');
  check('and 5,5,5 is marked invalid, not read',
    (await page.$eval('#model input[data-param="thk"][data-k="0"]', (e) => e.getAttribute('aria-invalid'))) === 'true');
  await thick.click({ clickCount: 3 });
  await thick.type('10');
  await page.waitForFunction(() => location.search.includes('thk=10'));

  // 4. The keyboard: a handle of the staircase takes the arrow keys.
  await page.evaluate(() => document.getElementById('handle-rho-0').focus());
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => !location.search.includes('rho=10,'));
  check('ArrowRight on a layer\'s handle raises its resistivity by 5%',
    (await page.$eval('#model input[data-param="rho"][data-k="0"]', (e) => Number(e.value))) === 10.5);
  await page.close();

  // 5. Other arrays from the URL: the general model's doubles, digit for digit.
  page = await open('?rho=10,100,1000&thk=5,30&array=dipole-dipole&n=2');
  const a = await spacings(page);
  const dd = await curveColumn(page);
  const wantDd = nativeCurve(['--rho', '10,100,1000', '--thk', '5,30', '--array', 'dipole-dipole', '--a', a.join(','), '--n', '2']);
  check('a dipole-dipole curve from the URL has the native bits', dd.join() === wantDd.join(), `${dd[5]} vs ${wantDd[5]}`);
  check('the table names the array\'s spacing', (await page.$eval('#curve thead', (e) => e.textContent)).startsWith('a (m)n'));
  check('and the result file says it is the Schlumberger curve', (await page.$eval('#export-result', (e) => e.textContent)).includes('Schlumberger'));
  await page.close();

  // Thin top layers are drawn with their height, and a shallow model's depths end below it, not at the spacings' reach.
  page = await open('?rho=100,10,300,50&thk=0.3,0.2,5');
  const stairs = await page.evaluate(() => ({
    heights: [0, 1].map((k) => document.getElementById(`handle-rho-${k}`).getBoundingClientRect().height),
    deepest: Math.max(...[...document.querySelectorAll('#plot text')].filter((t) => t.getAttribute('text-anchor') === 'end' &&
      Number(t.getAttribute('x')) > 600).map((t) => Number(t.textContent))),
  }));
  check('layers of 0.3 and 0.2 m get height on the staircase, and its depths end at 100 m for a 5.5 m model',
    stairs.heights.every((h) => h >= 10) && stairs.deepest === 100, JSON.stringify(stairs));
  await shotsAtBothSizes(page, 'thin-layer', 'plot-panel');
  await page.close();

  // 6. Redraw time with 10 layers.
  const rho10 = [100, 30, 300, 10, 1000, 50, 500, 20, 200, 2000], thk10 = [1, 2, 3, 5, 8, 13, 21, 34, 55];
  page = await open(`?rho=${rho10}&thk=${thk10}`);
  const times = [];
  for (let i = 0; i < 30; ++i) {
    await page.evaluate(() => document.getElementById('handle-rho-3').focus());
    await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
    times.push(await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(window.vescurveRedrawMs)))));
  }
  times.sort((x, y) => x - y);
  // A measurement, not a check: timings belong in reports.
  console.log(`redraw with 10 layers: median ${times[15].toFixed(2)} ms, worst ${times[29].toFixed(2)} ms`);
  check('every redraw reported its time', times.every((t) => t > 0));
  check('but the live region does not announce it', await page.evaluate(() =>
    !document.getElementById('status').hasAttribute('aria-live') && !document.getElementById('announce').textContent.includes('Redrawn')));
  check('a handle says its value in words, four digits, within a range', await page.$eval('#handle-rho-3', (h) =>
    /^\d+(\.\d+)? ohm-m$/.test(h.getAttribute('aria-valuetext')) && h.getAttribute('aria-valuenow').replace(/^0\.0*|\./g, '').length <= 4 &&
    Number(h.getAttribute('aria-valuemin')) <= Number(h.getAttribute('aria-valuenow')) &&
    Number(h.getAttribute('aria-valuenow')) <= Number(h.getAttribute('aria-valuemax'))),
    await page.$eval('#handle-rho-3', (h) => ['aria-valuetext', 'aria-valuenow', 'aria-valuemin', 'aria-valuemax'].map((a) => h.getAttribute(a)).join(' ')));
  await page.close();

  // 7. Field data, an inversion in the worker, against vescurve-invert --json.
  page = await open('?rho=150,30,300,10&thk=2,5,30');
  const field = path.join(examples, 'field-sounding.dat');
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('readings'));
  check('the field data are read', (await page.$eval('#data-message', (e) => e.textContent)) === 'field-sounding.dat: 23 readings.');
  // Timed as a user meets it: the worker started and warmed while the page was idle.
  await page.waitForFunction(() => window.vescurveWorkerWarm !== undefined, { timeout: 120000 });
  console.log(`the worker warmed up in ${(await page.evaluate(() => window.vescurveWorkerWarm)).toFixed(0)} ms after load`);
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const json = await page.$eval('#inversion-json', (e) => e.textContent);
  const t0 = process.hrtime.bigint();
  const native = execFileSync(invert, ['--json', field]).toString();
  const nativeMs = Number(process.hrtime.bigint() - t0) / 1e6;
  check('the inversion in the browser is vescurve-invert --json, byte for byte', json === native);
  const browserMs = await page.evaluate(() => window.vescurveInversionMs);
  console.log(`inversion of field-sounding.dat: ${browserMs.toFixed(0)} ms in the browser's worker, ${nativeMs.toFixed(0)} ms native (the program, start to end)`);
  check('the worker reported its progress', (await page.evaluate(() => window.vescurveProgress)) > 0);
  check('the report shows chi2/N and the intervals', (await page.$eval('#inversion-report', (e) => e.textContent)).includes('chi2/N'));
  const layerTable = () => page.$$eval('#layer-table tbody tr', (rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
  const tabled = await layerTable();
  const nativeLayers = JSON.parse(native).layers;
  check('a table of the fitted layers, four significant digits a value with its interval, S and T',
    tabled.length === nativeLayers.length && tabled.every((row, k) => row[1].startsWith(String(Number(nativeLayers[k].resistivity.toPrecision(4))))) &&
    tabled[tabled.length - 1][0].endsWith('(basement)') && !tabled.flat().some((c) => /e[+-]\d|Infinity|NaN/.test(c)), JSON.stringify(tabled[0]));
  const fitLayers = JSON.parse(native).layers.length;
  check('the fitted model is drawn beside the table\'s, each layer\'s interval a band',
    (await page.$$('#fit-band rect')).length === fitLayers && (await page.$('#fit-model')) !== null);
  const nativeDoi = JSON.parse(native).doi;
  check('the staircase is shaded below the fit\'s likely and possible depths of investigation, and the table says them',
    (await page.$$eval('#plot .doi-shade', (r) => r.map((x) => `${x.dataset.doi} ${x.querySelector('title').textContent}`).join('|'))) ===
      `likely below the likely depth of investigation, ${Number(nativeDoi.likely.toPrecision(4))} m|` +
      `possible below the possible depth of investigation, ${Number(nativeDoi.possible.toPrecision(4))} m` &&
    (await page.$eval('#layer-table tfoot', (e) => e.textContent)) ===
      `depth of investigation: likely ${Number(nativeDoi.likely.toPrecision(4))} m, possible ${Number(nativeDoi.possible.toPrecision(4))} m`,
    JSON.stringify(nativeDoi));
  check('each reading\'s misfit is drawn under the curve', (await page.$$('#residuals circle.residual')).length === 23 &&
    !(await page.$eval('#residuals', (e) => e.hasAttribute('hidden'))));
  check('the legend covers no reading', await page.evaluate(() => {
    const box = document.querySelector('#plot .legend-box rect').getBBox();
    return [...document.querySelectorAll('#plot circle.reading')].every((c) => {
      const x = Number(c.getAttribute('cx')), y = Number(c.getAttribute('cy'));
      return x < box.x || x > box.x + box.width || y < box.y || y > box.y + box.height;
    });
  }));
  check('a legend names the curve, the fit and the readings', (await page.$$eval('#plot text.legend', (t) => t.map((x) => x.textContent).join('|'))) ===
    "the model's curve and layers|the fit|readings");
  await page.screenshot({ path: path.join(shots, 'page-fit-band.png') });
  // One model under the interpreter's hand: the fit is the model, its misfit
  // the library's, live while a layer is dragged, and the drag an undo step.
  const nativeFit = JSON.parse(native);
  const misfitSaid = (j) => `χ²/N ${Number(j.chi2_per_n.toPrecision(4))}, RMS ${Number(j.rms_percent.toPrecision(4))}%`;
  const misfitText = () => page.$eval('#model-misfit', (e) => e.textContent);
  check('after an inversion the model is the fit: its fields, and its misfit the fit\'s', await page.evaluate((L) =>
    L.every((l, k) => Number(document.querySelector(`#model input[data-param="rho"][data-k="${k}"]`).value) === Number(l.resistivity.toPrecision(4))) &&
    document.querySelectorAll('#model input[data-param="rho"]').length === L.length, nativeFit.layers) &&
    (await misfitText()) === `The model's misfit to the 23 readings kept: ${misfitSaid(nativeFit)}.`, await misfitText());
  const top = await (await page.$('#handle-rho-0')).boundingBox();
  await page.mouse.move(top.x + top.width / 2, top.y + top.height / 2);
  await page.mouse.down();
  await page.mouse.move(top.x + top.width / 2 + 60, top.y + top.height / 2, { steps: 4 });
  const during = await page.waitForFunction(() => document.getElementById('model-misfit').textContent.includes("(the fit's"), { timeout: 5000 })
    .then(() => true, () => false);
  const liveText = await misfitText();
  await page.mouse.up();
  const liveChi = Number(/χ²\/N ([\d.e+-]+)/.exec(liveText)?.[1]);
  check('dragging the fitted model updates its misfit as it moves, beside the fit\'s', during &&
    liveChi > nativeFit.chi2_per_n && liveText.endsWith(`(the fit's: ${misfitSaid(nativeFit)}).`), liveText);
  await page.click('#undo');
  await page.waitForFunction(() => !document.getElementById('model-misfit').textContent.includes("(the fit's"), { timeout: 5000 }).catch(() => {});
  check('undo takes the drag back to the fit itself', (await misfitText()) === `The model's misfit to the 23 readings kept: ${misfitSaid(nativeFit)}.`,
    await misfitText());
  // Readings left out by a click are drawn hollow, and the inversion goes without them.
  // Each click redraws the plot: the next waits for it.
  const clickReading = async (i, count) => {
    await page.click(`#plot circle.reading[data-i="${i}"]`);
    await page.waitForFunction((n) => document.querySelectorAll('#plot circle.left-out').length === n, { timeout: 10000 }, count);
  };
  await clickReading(0, 1);
  check('a reading left out clears the fit of all readings, and says so', await page.evaluate(() =>
    !document.getElementById('fit-model') && document.getElementById('inversion-report').textContent === '' &&
    document.getElementById('use-fit').hidden &&
    document.getElementById('invert-message').textContent === 'The fit of other readings cleared: invert again.'),
    await page.$eval('#invert-message', (e) => e.textContent));
  // Leaving a reading out is a step: undo takes it back, redo leaves it out again.
  await page.click('#undo');
  await page.waitForFunction(() => document.querySelectorAll('#plot circle.left-out').length === 0, { timeout: 5000 }).catch(() => {});
  const undone = await page.evaluate(() => document.querySelectorAll('#plot circle.left-out').length === 0 &&
    document.getElementById('data-message').textContent === 'field-sounding.dat: 23 readings.');
  await page.click('#redo');
  await page.waitForFunction(() => document.querySelectorAll('#plot circle.left-out').length === 1, { timeout: 5000 }).catch(() => {});
  check('leaving a reading out is an undo step, and a redo one', undone && await page.evaluate(() =>
    document.querySelector('#plot circle.reading[data-i="0"]').classList.contains('left-out') &&
    document.getElementById('model-misfit').textContent.startsWith("The model's misfit to the 22 readings kept")));
  // By the keyboard too: a reading is a switch, Enter leaves it out or takes it back, the focus kept on it.
  await page.$eval('#plot circle.reading[data-i="5"]', (c) => c.focus());
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('#plot circle.left-out').length === 2, { timeout: 10000 });
  check('a reading is left out by the keyboard, the focus staying on it', await page.evaluate(() =>
    document.activeElement.matches('circle.reading[data-i="5"]') && document.activeElement.getAttribute('aria-checked') === 'false'));
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.querySelectorAll('#plot circle.left-out').length === 1, { timeout: 10000 });
  await clickReading(22, 2);
  check('a clicked reading is left out, drawn hollow', (await page.$eval('#data-message', (e) => e.textContent)).includes('2 left out'));
  await page.screenshot({ path: path.join(shots, 'page-left-out.png') });
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const lines = fs.readFileSync(field, 'utf8').split('\n');
  const dataLines = lines.map((l, i) => [l, i]).filter(([l]) => /^\d/.test(l)).map(([, i]) => i);
  const without = path.join(downloads, 'without.dat');
  fs.writeFileSync(without, lines.filter((l, i) => i !== dataLines[0] && i !== dataLines[22]).join('\n'));
  check('and the inversion is the program\'s on the file without them',
    (await page.$eval('#inversion-json', (e) => e.textContent)) === execFileSync(invert, ['--json', without]).toString());
  check('their misfit is not drawn', (await page.$$('#residuals circle.residual')).length === 21);
  await clickReading(0, 1);
  await clickReading(22, 0);
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  check('and a second click takes them back', (await page.$eval('#inversion-json', (e) => e.textContent)) === native);
  // The posterior, sampled in the worker: the program's bits, and its band on the staircase.
  await page.$eval('#samples', (e) => { e.value = '1000'; });
  await page.click('#sample');
  await page.waitForFunction(() => document.getElementById('sample-json').textContent !== '', { timeout: 300000 });
  const sampled = await page.$eval('#sample-json', (e) => e.textContent);
  const s0 = process.hrtime.bigint();
  const sampledNative = execFileSync(invert, ['--sample', '--samples', '1000', '--json', field]).toString();
  const sampleNativeMs = Number(process.hrtime.bigint() - s0) / 1e6;
  check('the posterior in the browser is vescurve-invert --sample --json, byte for byte', sampled === sampledNative,
    sampled.slice(0, 80));
  const posteriorWorkers = await page.evaluate(() => window.vescurvePosteriorWorkers);
  check('a fixed run\'s chains ran in parallel, a worker each, and combined to the program\'s bits',
    posteriorWorkers === Math.min(4, await page.evaluate(() => navigator.hardwareConcurrency)) && sampled === sampledNative, String(posteriorWorkers));
  console.log(`posterior of field-sounding.dat (4 chains x 1000 steps): ${(await page.evaluate(() => window.vescurveSampleMs)).toFixed(0)} ms ` +
    `in the browser's ${await page.evaluate(() => window.vescurvePosteriorWorkers)} workers, ${sampleNativeMs.toFixed(0)} ms native`);
  check('the staircase shows the posterior band and median',
    (await page.$$('#posterior-band')).length === 1 && (await page.$$('#posterior-median')).length === 1);
  await shotsAtBothSizes(page, 'posterior', 'sample');
  // Its exports: the program's --sample --json and --ensemble, under the sounding's name.
  const ensembleNative = path.join(downloads, 'native-ensemble.csv');
  execFileSync(invert, ['--sample', '--samples', '1000', '--json', '--ensemble', ensembleNative, field]);
  await page.click('#export-posterior-json');
  const postJson = await waitForDownload('field-sounding-posterior.json');
  await page.click('#export-ensemble');
  const postCsv = await waitForDownload('field-sounding-ensemble.csv');
  check('the posterior exports as the program\'s JSON and its samples as its --ensemble CSV',
    postJson !== null && postJson.toString() === sampledNative && postCsv !== null && postCsv.equals(fs.readFileSync(ensembleNative)),
    postCsv ? postCsv.toString().split('\n')[0] : 'no CSV');
  const sampledJson = JSON.parse(sampledNative);
  const likeliestNative = sampledJson.posterior.layer_count.reduce((a, b) => (b.probability > a.probability ? b : a));
  const panel = await page.evaluate(() => ({
    verdict: document.getElementById('posterior-verdict').textContent,
    bars: document.querySelectorAll('#layer-count rect.count-bar').length,
    marked: [...document.querySelectorAll('#layer-count rect.count-bar')].filter((b) => b.getAttribute('fill') === '#08519c').map((b) => b.dataset.layers),
  }));
  check('the posterior says first whether its chains agree, and draws the layer count\'s probabilities',
    panel.verdict.startsWith(sampledJson.converged ? 'The chains agree' : 'The chains disagree: run longer') &&
    panel.bars === sampledJson.posterior.layer_count.length && panel.marked.join() === String(likeliestNative.layers), JSON.stringify(panel));
  // A run until converged (in one worker) and a fixed run (its chains in
  // parallel workers) are each cancelled by the button, and the page goes on working.
  for (const [steps, what] of [['', 'a posterior run until converged'], ['2000000', 'a fixed run in parallel workers']]) {
    await page.$eval('#samples', (e, v) => { e.value = v; }, steps);
    await page.click('#sample');
    await page.waitForFunction(() => !document.getElementById('cancel-sample').hidden);
    await new Promise((r) => setTimeout(r, 500));
    await page.click('#cancel-sample');
    await page.waitForFunction(() => document.getElementById('invert-message').textContent === 'The sampling was cancelled.', { timeout: 10000 })
      .catch(() => {});
    check(`${what} is cancelled by its button`, await page.evaluate(() =>
      document.getElementById('invert-message').textContent === 'The sampling was cancelled.' && !document.getElementById('sample').disabled &&
      document.getElementById('cancel-sample').hidden), await page.$eval('#invert-message', (e) => e.textContent));
  }
  // The chains' workers started again, the next fixed run is the program's.
  await page.$eval('#samples', (e) => { e.value = '1000'; });
  await page.$eval('#sample-json', (e) => { e.textContent = ''; });
  await page.click('#sample');
  await page.waitForFunction(() => document.getElementById('sample-json').textContent !== '', { timeout: 300000 });
  check('and the next fixed run gives the program\'s posterior again', (await page.$eval('#sample-json', (e) => e.textContent)) === sampledNative);
  await page.screenshot({ path: path.join(shots, 'page-posterior.png') });
  // The model is the last fit now: the interpreter's own start loaded in its place.
  const ownStart = path.join(downloads, 'own-start.json');
  fs.writeFileSync(ownStart, '{"rho": [150, 30, 300, 10], "thk": [2, 5, 30], "array": "schlumberger"}');
  await (await page.$('#load-model')).uploadFile(ownStart);
  await page.waitForFunction(() => document.querySelectorAll('#model input[data-param="rho"]').length === 4 &&
    document.querySelector('#model input[data-param="thk"][data-k="0"]').value === '2', { timeout: 5000 });
  // Fixing a value with a click is the program's --fix.
  await page.click('#model button[data-toggle="fix"][data-name="h1"]');
  await page.select('#layers', 'model');
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const fixedNative = execFileSync(invert, ['--json', '--layers', '4', '--start', '150,30,300,10/2,5,30', '--fix', 'h1=2', field]).toString();
  check('"as the model" with h1 fixed by a click gives vescurve-invert --start (the table) --fix h1=2',
    (await page.$eval('#inversion-json', (e) => e.textContent)) === fixedNative);
  // Equivalence ranges on request: the program's --equivalence, its ranges in the table.
  await page.select('#layers', '3');
  await page.click('#equivalence');
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const equivNative = execFileSync(invert, ['--json', '--layers', '3', '--equivalence', '--fix', 'h1=2', field]).toString();
  const equivTable = await layerTable();
  check('equivalence ranges on request are the program\'s --equivalence, each range in the table',
    (await page.$eval('#inversion-json', (e) => e.textContent)) === equivNative && equivTable.flat().some((c) => c.includes('(equiv. ')) &&
    equivTable.every((row, k) => row.slice(1).every((c) => !c.includes('(equiv. ') ||
      Object.values(JSON.parse(equivNative).layers[k].ranges || {}).some(([lo]) => c.includes(`equiv. ${Number(lo.toPrecision(4))} – `)))),
    JSON.stringify(equivTable));
  await page.click('#equivalence');
  // Back to the interpreter's start (the model is the last fit), as the model.
  await (await page.$('#load-model')).uploadFile(ownStart);
  await page.waitForFunction(() => document.querySelectorAll('#model input[data-param="rho"]').length === 4, { timeout: 5000 });
  await page.select('#layers', 'model');
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  // The work's exports.
  await page.click('#export-report');
  const report = await waitForDownload('field-sounding-report.txt');
  check('the report exports as text under the sounding\'s name, naming it and the day', report !== null &&
    report.toString() === `field-sounding.dat, ${new Date().toISOString().slice(0, 10)}\n\n` + await page.$eval('#inversion-report', (e) => e.textContent),
    report ? report.toString().split('\n')[0] : 'no file');
  await page.click('#export-json');
  const inverted = await waitForDownload('field-sounding-inversion.json');
  check('the inversion exports as the program\'s JSON', inverted !== null && inverted.toString() === fixedNative);
  await page.click('#export-fitted');
  const fitted = await waitForDownload('field-sounding-fit.csv');
  await page.click('#export-svg');
  const captioned = await waitForDownload('field-sounding.svg');
  const fitJson = JSON.parse(fixedNative);
  check('the picture is named after the sounding, its caption the fit\'s ρ, h and χ²/N', captioned !== null &&
    captioned.toString().includes(`h ${fitJson.layers.slice(0, -1).map((l) => Number(l.thickness.toPrecision(4))).join(', ')} m, ` +
      `χ²/N ${Number(fitJson.chi2_per_n.toPrecision(4))}</text>`), captioned ? captioned.toString().slice(-200) : 'no file');
  check('the readings and their fit export as CSV', fitted !== null && fitted.toString().split('\n').length === 25 &&
    fitted.toString().startsWith('ab2,mn2,rhoa,err,fitted\n'), fitted ? fitted.toString().split('\n').slice(0, 2).join(' | ') : 'no file');
  // The smooth model, and the error of readings that give none.
  await page.select('#layers', 'smooth');
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const smoothNative = execFileSync(invert, ['--json', '--smooth', '--fix', 'h1=2', field]).toString();
  check('"smooth" is the program\'s --smooth', (await page.$eval('#inversion-json', (e) => e.textContent)) === smoothNative);
  const noErrors = path.join(downloads, 'no-errors.dat');
  fs.writeFileSync(noErrors, fs.readFileSync(field, 'utf8').split('\n').filter((l) => /^\d/.test(l)).map((l) => l.split(/\s+/).slice(0, 2).join(' ')).join('\n') + '\n');
  await (await page.$('#data-file')).uploadFile(noErrors);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('no-errors.dat'));
  await page.select('#layers', 'auto');
  await page.$eval('#default-error', (e) => { e.value = '0,05'; e.dispatchEvent(new Event('input')); });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  check('the error given for readings without one is the program\'s --error',
    (await page.$eval('#inversion-json', (e) => e.textContent)) === execFileSync(invert, ['--json', '--error', '0.05', '--fix', 'h1=2', noErrors]).toString());
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('field-sounding.dat'));
  await page.$eval('#default-error', (e) => { e.value = '0.03'; });
  await page.select('#layers', 'model');
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  await page.click('#use-fit');
  const taken = JSON.parse(await page.$eval('#inversion-json', (e) => e.textContent)).layers;
  const four = taken.map((l) => Number(l.resistivity.toPrecision(4)));
  await page.waitForFunction((want) => new URLSearchParams(location.search).get('rho') === want, { timeout: 5000 }, four.join(',')).catch(() => {});
  check('the fitted model taken has four significant digits, in the fields and the link', await page.evaluate((want) =>
    want.every((v, k) => Number(document.querySelector(`#model input[data-param="rho"][data-k="${k}"]`).value) === v) &&
    new URLSearchParams(location.search).get('rho') === want.join(','), four), await page.evaluate(() => location.search));
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(shots, 'page-fit.png') });

  // 8. A bad file: a message naming the line, and the page keeps working.
  const bad = path.join(downloads, 'bad.dat');
  fs.writeFileSync(bad, '1 10\n2 11\n3 x\n');
  await (await page.$('#data-file')).uploadFile(bad);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('bad.dat'));
  check('a bad file gets a message naming the line',
    (await page.$eval('#data-message', (e) => e.textContent)) === "bad.dat:3: rhoa 'x' is not a number");
  // The redraw comes on the next frame.
  await page.waitForFunction(() => !document.querySelector('#plot circle'), { timeout: 5000 }).catch(() => {});
  check('and the last file\'s fit, report and readings are gone', await page.evaluate(() =>
    document.getElementById('inversion-report').textContent === '' && document.getElementById('use-fit').hidden &&
    document.getElementById('invert').disabled && !document.querySelector('#plot circle')));
  // A file that reads, but not as the inversion would take it: refused as the program refuses it.
  const headerless = path.join(downloads, 'headerless.dat');
  fs.writeFileSync(headerless, '1 0.5 850\n2 0.5 1380\n3 0.5 1500\n5 1 1700\n8 1 1800\n');
  const said = (name) => page.waitForFunction((n) => document.getElementById('data-message').textContent.startsWith(n), {}, name)
    .then(() => page.$eval('#data-message', (e) => e.textContent));
  await (await page.$('#data-file')).uploadFile(headerless);
  const refusal = await said('headerless.dat');
  const programSays = (() => { try { execFileSync(invert, [headerless], { stdio: 'pipe' }); return ''; } catch (e) { return e.stderr.toString(); } })();
  check('a file whose third column the inversion refuses as errors is refused by its line, as the program refuses it',
    refusal === 'headerless.dat:1: the relative error 850 is outside 1e-06 to 10 (0.03 is 3%)' &&
    programSays.includes(`${headerless}:1: the relative error 850 is outside`), `${refusal} | ${programSays}`);
  check('and no reading of it is drawn', await page.evaluate(() => !document.querySelector('#plot circle') &&
    document.getElementById('invert').disabled));
  // The library's warnings beside the file's name: errors in percent, a spacing read twice.
  const careless = path.join(downloads, 'careless.dat');
  fs.writeFileSync(careless, 'ab2 rhoa err\n1 98.8 3\n2 95.6 3\n3 90.3 3\n3 90.9 3\n5 77.4 3\n8 59.9 3\n12 46.2 3\n20 36 3\n');
  await (await page.$('#data-file')).uploadFile(careless);
  const warned = await said('careless.dat');
  check('the library\'s warnings are said beside the file\'s name', warned.startsWith('careless.dat: 8 readings. Warning: 1 spacing is read more') &&
    warned.includes('Warning: every relative error is 1 (100%) or more') &&
    await page.$eval('#data-message', (e) => e.className === 'warn'), warned);
  // The posterior takes the error of readings that give none, as the inversion does.
  const plain = path.join(downloads, 'plain.dat');
  fs.writeFileSync(plain, fs.readFileSync(field, 'utf8').split('\n').map((l) => (/^\d/.test(l) ? l.split(/\s+/).slice(0, 2).join(' ') : l)).join('\n'));
  await (await page.$('#data-file')).uploadFile(plain);
  await said('plain.dat: 23 readings.');
  await page.$eval('#default-error', (e) => { e.value = '0.2'; e.dispatchEvent(new Event('change')); });
  await page.$eval('#samples', (e) => { e.value = '300'; });
  await page.$eval('#sample-json', (e) => { e.textContent = ''; });
  await page.click('#sample');
  await page.waitForFunction(() => document.getElementById('sample-json').textContent !== '', { timeout: 300000 });
  check('the posterior takes the page\'s error of readings that give none',
    (await page.$eval('#sample-json', (e) => e.textContent)) === execFileSync(invert, ['--sample', '--samples', '300', '--error', '0.2', '--json', plain]).toString());
  await page.$eval('#default-error', (e) => { e.value = '0.03'; e.dispatchEvent(new Event('change')); });
  check('panels with nothing to show take no room', await page.evaluate(() =>
    ['residuals', 'pseudo'].every((id) => document.getElementById(id).hasAttribute('hidden') &&
      document.getElementById(id).getBoundingClientRect().height === 0)));
  const before = await curveColumn(page);
  const rho0 = await page.$('#model input[data-param="rho"][data-k="0"]');
  await rho0.click({ clickCount: 3 });
  await rho0.type('80');
  await page.waitForFunction(() => location.search.startsWith('?rho=80,'));
  check('and the page keeps working', (await curveColumn(page)).join() !== before.join());
  await rho0.click({ clickCount: 3 });
  await rho0.type('8o');
  check('an invalid value is marked at its field, and said beside it', await page.$eval('#model input[data-param="rho"][data-k="0"]', (e) =>
    e.getAttribute('aria-invalid') === 'true' && document.getElementById(e.getAttribute('aria-describedby'))?.textContent === 'a positive number, please'));
  await page.close();

  // 8b. Chargeability: a sounding that carries m_a, its panel, the model's m
  // column and the joint fit, against vescurve-invert --json and
  // vescurve-forward --chargeability.
  page = await open('?rho=10,100&thk=10', 1366, 900);
  const ipFile = path.join(examples, 'ip-sulphide.dat');
  const ipReadings = fs.readFileSync(ipFile, 'utf8').trim().split('\n').slice(1).map((l) => l.split(/\s+/).map(Number));
  await (await page.$('#data-file')).uploadFile(ipFile);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('ip-sulphide.dat'));
  await page.waitForFunction(() => !document.getElementById('chargeability').hasAttribute('hidden'), { timeout: 5000 }).catch(() => {});
  const mFields = () => page.$$eval('#model input[data-param="m"]', (f) => f.map((x) => x.value));
  check('readings with chargeability get its panel, a marker a reading, and the model an m column of 0 mV/V',
    (await page.$$('#chargeability circle.ma-reading')).length === ipReadings.length &&
    !(await page.$eval('#m-head', (e) => e.hidden)) && (await mFields()).join() === '0,0' &&
    (await page.$$('#chargeability .ma-curve')).length === 1, String((await mFields()).join()));
  await page.select('#layers', '3');
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const ipNative = execFileSync(invert, ['--json', '--layers', '3', ipFile]).toString();
  const ipJson = JSON.parse(ipNative);
  check('the joint fit in the browser is vescurve-invert --json, byte for byte',
    (await page.$eval('#inversion-json', (e) => e.textContent)) === ipNative);
  const ipSaid = (v) => String(Number(v.toPrecision(4)));
  check('the fit is the model: its m column is the fit\'s chargeabilities, and the layer table has them with their intervals',
    (await mFields()).join() === ipJson.layers.map((l) => ipSaid(l.chargeability)).join() &&
    (await layerTable()).every((row, k) => row[row.length - 1] === `${ipSaid(ipJson.layers[k].chargeability)} (` +
      `${ipSaid(ipJson.layers[k].chargeability_interval[0])} – ${ipSaid(ipJson.layers[k].chargeability_interval[1])})`),
    JSON.stringify(await layerTable()));
  // The fit's m_a at each reading, the program's model forward: the same to rounding of its JSON's digits.
  const ipModel = ['--rho', ipJson.layers.map((l) => l.resistivity).join(), '--thk', ipJson.layers.slice(0, -1).map((l) => l.thickness).join(),
    '--chargeability', ipJson.layers.map((l) => l.chargeability).join()];
  const maNative = execFileSync(forward, [...ipModel, '--array', 'schlumberger', '--ab2', ipReadings.map((r) => r[0]).join()]).toString().trim().split('\n').map((l) => Number(l.split(' ').pop()));
  const maFit = (await page.$eval('#chargeability .ma-fit', (e) => e.dataset.ma)).split(' ').map(Number);
  check('the panel draws the fit\'s m_a at each reading: the fitted model\'s, as vescurve-forward --chargeability gives it',
    maFit.length === ipReadings.length && maFit.every((v, i) => Math.abs(v - maNative[i]) <= 1e-9 * Math.max(1, Math.abs(maNative[i]))),
    `${maFit[5]} vs ${maNative[5]}`);
  // The model's curve (the fit's own values, which the fields show at four
  // digits): the table's m_a column is vescurve-forward --chargeability's, digit for digit.
  const ipAb = await spacings(page);
  const maTable = await page.$$eval('#curve tbody tr', (rows) => rows.map((r) => r.lastElementChild.textContent));
  const maCurveNative = execFileSync(forward, [...ipModel, '--array', 'schlumberger', '--ab2', ipAb.join()]).toString().trim().split('\n').map((l) => l.split(' ').pop());
  check('the curve table gains the model\'s m_a, vescurve-forward --chargeability\'s digits',
    (await page.$eval('#curve thead', (e) => e.textContent)).endsWith('mₐ (mV/V)') && maTable.join() === maCurveNative.join(), `${maTable[10]} vs ${maCurveNative[10]}`);
  const ipMisfit = () => page.$eval('#model-misfit', (e) => e.textContent);
  check('the model\'s misfit is the joint fit\'s, both parts said', (await ipMisfit()).startsWith(
    `The model's misfit to the ${ipReadings.length} readings kept: χ²/N ${ipSaid(ipJson.chi2_per_n)}, RMS ${ipSaid(ipJson.rms_percent)}% ` +
    `(χ² of ρa ${ipSaid(ipJson.chi2_rhoa)}, of mₐ ${ipSaid(ipJson.chi2_ip)})`), await ipMisfit());
  await page.screenshot({ path: path.join(shots, 'page-1366-chargeability.png') });
  // An m edited as ρ and h are: the curve and the misfit follow, an undo step.
  const m2 = await page.$('#model input[data-param="m"][data-k="1"]');
  const curveBefore = maTable.join();
  await m2.click({ clickCount: 3 });
  await m2.type('40');
  await page.waitForFunction(() => document.getElementById('model-misfit').textContent.includes("(the fit's"), { timeout: 5000 }).catch(() => {});
  const editedMa = await page.$$eval('#curve tbody tr', (rows) => rows.map((r) => r.lastElementChild.textContent));
  check('an m typed in the table moves the m_a curve and the misfit, beside the fit\'s',
    editedMa.join() !== curveBefore && (await ipMisfit()).includes(`(the fit's: χ²/N ${ipSaid(ipJson.chi2_per_n)}`), await ipMisfit());
  await m2.click({ clickCount: 3 });
  await m2.type('1000');
  check('an m of 1000 mV/V or more is refused at its field', await page.$eval('#model input[data-param="m"][data-k="1"]', (e) =>
    e.getAttribute('aria-invalid') === 'true' && document.getElementById(e.getAttribute('aria-describedby'))?.textContent === 'from 0 to below 1000, please'));
  await page.click('#undo');
  await page.waitForFunction(() => !document.getElementById('model-misfit').textContent.includes("(the fit's"), { timeout: 5000 }).catch(() => {});
  check('undo takes the edited m back to the fit\'s', (await mFields()).join() === ipJson.layers.map((l) => ipSaid(l.chargeability)).join());
  // A reading left out goes from the text the joint fit reads, its chargeability's digits kept.
  await page.click('#plot circle.reading[data-i="0"]');
  await page.waitForFunction(() => document.querySelectorAll('#chargeability circle.left-out').length === 1, { timeout: 10000 }).catch(() => {});
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const ipLines = fs.readFileSync(ipFile, 'utf8').split('\n');
  const ipWithout = path.join(downloads, 'ip-without.dat');
  fs.writeFileSync(ipWithout, ipLines.filter((l, i) => i !== 1).join('\n'));
  check('a reading left out of the joint fit is left out of the program\'s, byte for byte',
    (await page.$$('#chargeability circle.left-out')).length === 1 &&
    (await page.$eval('#inversion-json', (e) => e.textContent)) === execFileSync(invert, ['--json', '--layers', '3', ipWithout]).toString());
  await page.close();

  // 9. Phone width: no sideways scrolling, before data and after an inversion.
  page = await open('?rho=10,100,1000&thk=5,30', 390, 844);
  check('at phone width nothing scrolls sideways',
    await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  // Every label lies inside the picture, "10000" at the right edge too, and the axes have minor ticks.
  const labels = await page.evaluate(() => {
    const plot = document.getElementById('plot'), p = plot.getBoundingClientRect();
    return Array.from(plot.querySelectorAll('text')).filter((t) => {
      const b = t.getBoundingClientRect();
      return b.left < p.left - 0.5 || b.right > p.right + 0.5;
    }).map((t) => t.textContent);
  });
  check('at phone width every axis label is inside the picture', labels.length === 0, labels.join(' '));
  check('and the axes have minor ticks at 2 and 5', (await page.$$('#plot line.minor')).length > 10);
  const small = await page.evaluate(() => [...document.querySelectorAll('#plot .handle, #model button, #add-layer')]
    .map((e) => [e.id || e.textContent, e.getBoundingClientRect()]).filter(([, b]) => Math.min(b.width, b.height) < 43.5)
    .map(([n, b]) => `${n} ${b.width.toFixed(0)}x${b.height.toFixed(0)}`));
  check('at phone width the handles and the table\'s buttons are 44 px touch targets', small.length === 0, small.join(', '));
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('readings'));
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  // A text's size on the screen: its font size times the picture's scale.
  const smallest = await page.evaluate(() => Math.min(...['plot', 'residuals'].map((id) => document.getElementById(id))
    .filter((svg) => !svg.hasAttribute('hidden')).flatMap((svg) => [...svg.querySelectorAll('text')].map((t) =>
      Number(t.getAttribute('font-size')) * svg.getBoundingClientRect().width / svg.viewBox.baseVal.width))));
  check('at phone width the plots\' text is at least 11 px', smallest >= 11, `${smallest.toFixed(1)} px`);
  check('and after an inversion', await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    String(await page.evaluate(() => document.documentElement.scrollWidth)));
  await page.screenshot({ path: path.join(shots, 'page-phone.png'), fullPage: true });
  await page.close();

  // 9c. A drag keeps the axes it started with: out and back is where it began.
  page = await open('?rho=10,100,300&thk=5,30');
  const hbox = await (await page.$('#handle-rho-2')).boundingBox();
  const x0 = hbox.x + hbox.width / 2, y0 = hbox.y + hbox.height / 2;
  const settle = () => new Promise((r) => setTimeout(r, 40));
  const rho3 = () => page.$eval('#handle-rho-2', (e) => Number(e.getAttribute('aria-valuenow')));
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 9; ++i) { await page.mouse.move(x0 + 10 * i, y0); await settle(); }
  const far = await rho3();
  for (let i = 8; i >= 0; --i) { await page.mouse.move(x0 + 10 * i, y0); await settle(); }
  const back = await rho3();
  await page.mouse.up();
  check('a resistivity dragged 90 px out does not run away', far > 300 && far < 5000, String(far));
  check('and dragged back it is where it began', Math.abs(back / 300 - 1) < 0.03, String(back));
  const typed = await page.$eval('#model input[data-param="rho"][data-k="2"]', (e) => e.value);
  check('a dragged value keeps four significant digits', /^\d+(\.\d+)?$/.test(typed) && typed.replace(/^0\.0*|\./g, '').length <= 4, typed);
  await page.close();

  // 9d. MN/2 of 3 m: the spacings beyond it, labelled so, in the table and the CSV.
  page = await open('?rho=10,100&thk=10&mn2=3');
  const rows = await page.$$eval('#curve tbody tr', (rs) => rs.map((r) => Array.from(r.children).map((c) => c.textContent)));
  check('with MN/2 = 3 the curve is at the spacings beyond it, labelled 3',
    rows.length === ab.filter((a) => Number(a) > 3).length && rows.every((r) => r[1] === '3'), `${rows.length} rows`);
  const nat3 = nativeCurve(['--rho', '10,100', '--thk', '10', '--array', 'schlumberger', '--ab2', rows.map((r) => r[0]).join(','), '--mn2', '3']);
  check('and has the native bits', rows.every((r, i) => Number(r[2]) === Number(nat3[i])));
  fs.rmSync(path.join(downloads, 'vescurve-curve.csv'), { force: true });
  await page.click('#export-csv');
  const csv3 = await waitForDownload('vescurve-curve.csv');
  check('and its CSV says mn2 3 from the first spacing beyond it',
    csv3 !== null && csv3.toString().split('\n')[1] === `${rows[0][0]},3,${rows[0][2]}`, csv3 ? csv3.toString().split('\n')[1] : 'no file');
  await page.close();
  page = await open('?rho=10,100&thk=10&mn2=8000');
  check('an MN/2 beyond every spacing shows no curve, and says why',
    (await page.$$('#curve tbody tr')).length === 0 && (await page.$eval('#status', (e) => e.textContent)).includes('leaves none'));
  await page.close();

  // 9e. The keyboard keeps its place when the table is rebuilt, and after an inversion.
  page = await open('?rho=10,100,300&thk=5,30');
  await page.focus('#model button[data-toggle="fix"][data-name="h1"]');
  await page.keyboard.press('Space');
  check('Space on fix keeps the focus on it', await page.evaluate(() => {
    const a = document.activeElement;
    return a.dataset.toggle === 'fix' && a.dataset.name === 'h1' && a.getAttribute('aria-pressed') === 'true';
  }));
  await page.focus('#model button[data-remove="1"]');
  await page.keyboard.press('Enter');
  check('Enter on a layer\'s ✕ leaves the focus in the table', await page.evaluate(() =>
    document.activeElement.dataset.remove !== undefined && document.querySelectorAll('#model tbody tr').length === 2));
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('readings'));
  await page.focus('#invert');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  check('Invert by the keyboard keeps the focus on the button', await page.evaluate(() => document.activeElement.id === 'invert'));
  await page.close();

  // 9b. A link's errors stay in view after the redraw.
  for (const [query, words] of [['?rho=10,100', 'not usable'], ['?rho=10,-5&thk=3', 'not usable'],
                                ['?rho=10,100&thk=10&array=Wenner', "array 'Wenner' is not one of"]]) {
    page = await open(query);
    check(`the link ${query} says what is wrong`, (await page.$eval('#status', (e) => e.textContent)).includes(words),
      await page.$eval('#status', (e) => e.textContent));
    await page.close();
  }

  // 10. From the disk: the page works, and the inversion runs on its thread.
  page = await browser.newPage();
  page.on('request', (r) => { if (!/^(file:|data:|blob:)/.test(r.url())) outside.push(r.url()); });
  await page.goto('file://' + path.join(site, 'index.html') + '?rho=10,100&thk=10');
  await page.waitForSelector('body[data-ready="true"]');
  check('opened from the disk, the page shows the curve', (await curveColumn(page)).join() === shown.join());
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('readings'));
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  check('and inverts', (await page.$eval('#inversion-json', (e) => e.textContent)) === native);
  await page.close();

  // 10a. A reload keeps the data, the choices and the last result; "New" forgets them.
  page = await open('?rho=150,30,300,10&thk=2,5,30');
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('readings'));
  await page.click('#model button[data-toggle="bound"][data-name="rho2"]');
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const keptJson = await page.$eval('#inversion-json', (e) => e.textContent);
  // The fit, edited by hand: the reload keeps the edit, not the fit it came from.
  const first = await page.$('#model input[data-param="rho"][data-k="0"]');
  await first.click({ clickCount: 3 });
  await first.type('123');
  await page.waitForFunction(() => new URLSearchParams(location.search).get('rho').startsWith('123,'));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  check('a reload keeps the data, the bound and the last result', await page.evaluate(() =>
    document.getElementById('data-message').textContent.startsWith('field-sounding.dat: 23 readings.') &&
    document.querySelector('#model button[data-toggle="bound"][data-name="rho2"]').getAttribute('aria-pressed') === 'true' &&
    !document.getElementById('invert').disabled && document.querySelectorAll('#plot circle.reading').length === 23) &&
    (await page.$eval('#inversion-json', (e) => e.textContent)) === keptJson &&
    keptJson === execFileSync(invert, ['--json', '--bound', 'rho2=15:60', field]).toString(),
    await page.evaluate(() => [document.getElementById('data-message').textContent,
      document.querySelector('#model button[data-toggle="bound"][data-name="rho2"]').getAttribute('aria-pressed'),
      document.getElementById('invert').disabled, document.querySelectorAll('#plot circle.reading').length,
      document.getElementById('inversion-json').textContent.length].join(' | ')));
  check('and the model as it was left, not the fit again', (await page.$eval('#model input[data-param="rho"][data-k="0"]', (e) => e.value)) === '123' &&
    (await page.$eval('#model-misfit', (e) => e.textContent)).includes("(the fit's"), await page.$eval('#model-misfit', (e) => e.textContent));
  await page.click('#new-work');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  check('"New" forgets them', await page.evaluate(() => document.getElementById('data-message').textContent === '' &&
    document.getElementById('invert').disabled && !document.querySelector('#plot circle.reading') &&
    document.getElementById('inversion-json').textContent === ''));
  await page.close();

  // 10c. Dipole data of several n: a pseudo-section of the readings and one of the fit.
  page = await open('?rho=100,30,300&thk=5,15&array=dipole-dipole&n=1');
  const dipole = path.join(examples, 'dipole-sounding.dat');
  await (await page.$('#data-file')).uploadFile(dipole);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('24 readings'));
  await page.waitForFunction(() => !document.getElementById('pseudo').hasAttribute('hidden'), { timeout: 5000 }).catch(() => {});
  check('dipole readings of several n are drawn as a pseudo-section', (await page.$$('#pseudo rect.pseudo-cell')).length === 24);
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  check('and the fit beside it, the program\'s', (await page.$$('#pseudo rect.pseudo-cell')).length === 48 &&
    (await page.$eval('#inversion-json', (e) => e.textContent)) === execFileSync(invert, ['--json', '--array', 'dipole-dipole', dipole]).toString(),
    `${(await page.$$('#pseudo rect.pseudo-cell')).length} cells; ${(await page.$eval('#inversion-json', (e) => e.textContent)).slice(0, 80)}`);
  check('and the fit is a branch for each n', (await page.$$('#plot polyline.fit-branch')).length === 6);
  await page.screenshot({ path: path.join(shots, 'page-pseudo.png') });
  await page.close();

  // 10d. Several soundings: each file its own, with its model and result; the list switches.
  page = await open('?rho=150,30,300,10&thk=2,5,30');
  await (await page.$('#data-file')).uploadFile(field);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.includes('23 readings'));
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const segmented = path.join(examples, 'segmented-sounding.dat');
  await (await page.$('#data-file')).uploadFile(segmented);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('segmented-sounding.dat'));
  check('a second file is a second sounding, listed beside the first', await page.evaluate(() =>
    !document.getElementById('soundings-label').hidden && document.getElementById('soundings').options.length === 2 &&
    document.getElementById('inversion-json').textContent === ''));
  await page.select('#layers', '3');
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  const second = await page.$eval('#inversion-json', (e) => e.textContent);
  const drawn = await page.evaluate(() => ({
    colours: new Set([...document.querySelectorAll('#plot circle.reading')].map((c) => c.getAttribute('fill'))).size,
    entries: [...document.querySelectorAll('#plot text.legend')].map((t) => t.textContent).filter((t) => t.startsWith('readings at')),
  }));
  check('each MN/2 segment has its own colour and its own legend entry', drawn.colours === 3 &&
    drawn.entries.join('|') === 'readings at MN/2 0.5|readings at MN/2 2|readings at MN/2 10', JSON.stringify(drawn));
  await page.select('#soundings', '0');
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('field-sounding.dat'));
  check('switching back shows the first sounding\'s readings and result', (await page.$eval('#inversion-json', (e) => e.textContent)) === native &&
    (await page.$$('#plot circle.reading')).length === 23);
  await page.select('#soundings', '1');
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('segmented-sounding.dat'));
  check('and the second\'s, the program\'s', (await page.$eval('#inversion-json', (e) => e.textContent)) === second &&
    second === execFileSync(invert, ['--json', '--layers', '3', segmented]).toString());
  // With static shifts, each segment's branch carries its shift: every reading then fits within its errors.
  await page.click('#segment-shift');
  await page.$eval('#inversion-json', (e) => { e.textContent = ''; });
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  check('segment shifts are the program\'s --segment-shift', (await page.$eval('#inversion-json', (e) => e.textContent)) ===
    execFileSync(invert, ['--json', '--layers', '3', '--segment-shift', segmented]).toString());
  const shiftedJson = JSON.parse(await page.$eval('#inversion-json', (e) => e.textContent));
  check('the shifted fit\'s misfit, from the library at the model with its shifts, is the program\'s',
    (await page.$eval('#model-misfit', (e) => e.textContent)) === `The model's misfit to the ${shiftedJson.n} readings kept: ` +
      `χ²/N ${Number(shiftedJson.chi2_per_n.toPrecision(4))}, RMS ${Number(shiftedJson.rms_percent.toPrecision(4))}%.`,
    await page.$eval('#model-misfit', (e) => e.textContent));
  await page.click('#export-fitted');
  const shiftedFit = await waitForDownload('segmented-sounding-fit.csv');
  const worst = shiftedFit ? Math.max(...shiftedFit.toString().trim().split('\n').slice(1).map((l) => {
    const [, , r, e, f] = l.split(',').map(Number);
    return Math.abs(Math.log(r / f) / e);
  })) : Infinity;
  check('and the fit drawn at each reading carries its segment\'s shift', worst < 3, `worst ${worst.toFixed(2)} sigma`);
  check('a branch for each segment', (await page.$$('#plot polyline.fit-branch')).length === 3);
  // Each reading at its own MN/2: every branch is one reading, drawn as a mark.
  const own = path.join(downloads, 'own-mn2.dat');
  fs.writeFileSync(own, 'ab2 mn2 rhoa\n2 0.5 52\n5 1 41\n10 2 33\n20 4 39\n40 8 61\n80 15 95\n');
  await page.click('#segment-shift');
  await (await page.$('#data-file')).uploadFile(own);
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('own-mn2.dat'));
  await page.select('#layers', '2');
  await page.click('#invert');
  await page.waitForFunction(() => document.getElementById('inversion-json').textContent !== '', { timeout: 120000 });
  await page.waitForFunction(() => document.querySelectorAll('#plot .fit-branch').length > 0, { timeout: 5000 }).catch(() => {});
  check('a fit whose every branch is one reading is drawn, a mark at each', (await page.$$('#plot path.fit-branch')).length === 6);
  await page.close();

  // 10b. Undo and redo, by button and by key, and Back through the model's steps.
  page = await open('?rho=10,100&thk=10');
  const model0 = await curveColumn(page);
  check('nothing to undo at first', await page.$eval('#undo', (e) => e.disabled));
  await page.click('#add-layer');
  await page.waitForFunction(() => document.querySelectorAll('#model tbody tr').length === 3);
  const rhoField = await page.$('#model input[data-param="rho"][data-k="0"]');
  await rhoField.click({ clickCount: 3 });
  await rhoField.type('25');
  await page.waitForFunction(() => location.search.startsWith('?rho=25,'));
  await page.click('#undo');
  await page.waitForFunction(() => location.search.startsWith('?rho=10,100,100'));
  check('Undo takes back the last edit, however many keys it took',
    (await page.$eval('#model input[data-param="rho"][data-k="0"]', (e) => e.value)) === '10');
  await page.focus('#add-layer');
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.querySelectorAll('#model tbody tr').length === 2);
  check('Ctrl+Z takes back the added layer', (await curveColumn(page)).join() === model0.join());
  await page.click('#redo');
  await page.waitForFunction(() => document.querySelectorAll('#model tbody tr').length === 3);
  check('Redo puts it back', (await page.$$('#model tbody tr')).length === 3);
  // The address follows a moment after the change; then Back.
  await page.waitForFunction(() => location.search.startsWith('?rho=10,100,100'));
  await page.goBack();
  await page.waitForFunction(() => document.querySelectorAll('#model tbody tr').length === 2, { timeout: 5000 }).catch(() => {});
  check('Back returns to the model before', (await curveColumn(page)).join() === model0.join());
  await page.close();

  // 11. A survey: the section, a station's sounding, the constraint's slider.
  page = await open('?rho=10,100&thk=10');
  const surveyFile = path.join(examples, 'profile-survey.csv');
  await (await page.$('#survey-file')).uploadFile(surveyFile);
  await page.waitForFunction(() => document.getElementById('survey-json').textContent !== '', { timeout: 120000 });
  const profile = await page.$eval('#survey-json', (e) => e.textContent);
  check('the survey in the browser is vescurve-invert --profile --json, byte for byte',
    profile === execFileSync(invert, ['--profile', surveyFile, '--json']).toString());
  // A borehole's constraints, as a spreadsheet saves them: --constraints's answer, then the survey opened again forgets them.
  const holes = path.join(downloads, 'holes.csv');
  fs.writeFileSync(holes, '\ufeffstation;parameter;value;lo;hi\r\nS08;z2;40;;\r\nS20;rho1;;120;140,5\r\n');
  await (await page.$('#survey-constraints')).uploadFile(holes);
  await page.waitForFunction((before) => document.getElementById('survey-json').textContent !== before, { timeout: 120000 }, profile);
  check('constraints in the browser are vescurve-invert --profile --constraints, byte for byte',
    (await page.$eval('#survey-json', (e) => e.textContent)) ===
      execFileSync(invert, ['--profile', surveyFile, '--constraints', holes, '--json']).toString());
  const again = path.join(downloads, 'profile-survey-again.csv');
  fs.copyFileSync(surveyFile, again);
  await (await page.$('#survey-file')).uploadFile(again);
  await page.waitForFunction((before) => document.getElementById('survey-json').textContent === before, { timeout: 120000 }, profile);
  check('a survey opened again forgets the constraints', (await page.$eval('#constraints-name', (e) => e.textContent)) === '');
  check('the section shows every station, a button each', (await page.$$('#section .station[role="button"]')).length === 30);
  check('and a coloured cell for each layer of each', (await page.$$('#section rect[fill^="rgb"]')).length >= 90);
  console.log(`profile of 30 stations: ${(await page.evaluate(() => window.vescurveProfileMs)).toFixed(0)} ms in the browser's worker`);
  // Beside the layers, the readings as a pseudo-section on the same distances.
  const surveyReadings = fs.readFileSync(surveyFile, 'utf8').trim().split('\n').length - 1;
  check('the survey\'s readings are a pseudo-section beside the section, a cell each, its stations\' cells the section\'s',
    await page.evaluate((n) => {
      const cells = document.querySelectorAll('#survey-readings rect.survey-reading');
      const layer = document.querySelector('#section rect[fill^="rgb"]');
      return cells.length === n && cells[0].getAttribute('x') === layer.getAttribute('x') &&
        cells[0].getAttribute('width') === layer.getAttribute('width');
    }, surveyReadings), String(await page.$$eval('#survey-readings rect.survey-reading', (c) => c.length)));
  await page.click('#section .station[data-index="15"]');
  await page.waitForFunction(() => document.getElementById('data-message').textContent.startsWith('Station S16'));
  // The plot redraws at the next frame.
  await page.waitForFunction(() => document.querySelectorAll('#plot circle').length >= 20, { timeout: 10000 }).catch(() => {});
  const station16 = JSON.parse(profile).stations[15];
  check('a clicked station shows its readings and the profile\'s fit in the sounding\'s plot',
    (await page.$$('#plot circle')).length >= 20 && (await page.$eval('#data-message', (e) => e.textContent)).includes('20 readings'));
  check('and its model in the table', Number(await page.$eval('#model tbody tr input', (e) => e.value)).toPrecision(3) ===
    station16.layers[0].resistivity.toPrecision(3));
  await page.screenshot({ path: path.join(shots, 'page-section.png') });
  // At phone width the section scrolls within its panel: its text 11 px at least, each station a 44 px target.
  await page.setViewport({ width: 390, height: 844 });
  await page.waitForFunction(() => document.getElementById('section').getBoundingClientRect().width > 0);
  const phone = await page.evaluate(() => {
    const svg = document.getElementById('section'), scale = svg.getBoundingClientRect().width / 960;
    const readings = document.getElementById('survey-readings'), scaleR = readings.getBoundingClientRect().width / 960;
    return {
      text: Math.min(...[...svg.querySelectorAll('text')].map((t) => Number(t.getAttribute('font-size')) * scale),
        ...[...readings.querySelectorAll('text')].map((t) => Number(t.getAttribute('font-size')) * scaleR)),
      target: Math.min(...[...svg.querySelectorAll('.station rect')].map((r) => Math.min(r.getBoundingClientRect().width, r.getBoundingClientRect().height))),
      sideways: document.scrollingElement.scrollWidth > window.innerWidth,
    };
  });
  check('at phone width both sections\' text is 11 px at least and its stations 44 px targets, the page not scrolling sideways',
    phone.text >= 11 && phone.target >= 43.5 && !phone.sideways, JSON.stringify(phone));
  await page.setViewport({ width: 1280, height: 1100 });
  await page.$eval('#lateral', (e) => { e.value = '0'; e.dispatchEvent(new Event('input')); e.dispatchEvent(new Event('change')); });
  await page.waitForFunction(() => JSON.parse(document.getElementById('survey-json').textContent || '{}').lateral === 0, { timeout: 120000 });
  check('the slider at 0 inverts each station alone, as --lateral 0',
    (await page.$eval('#survey-json', (e) => e.textContent)) === execFileSync(invert, ['--profile', surveyFile, '--lateral', '0', '--json']).toString());
  await page.click('#survey-smooth');
  await page.waitForFunction(() => JSON.parse(document.getElementById('survey-json').textContent || '{}').smooth === true, { timeout: 120000 });
  check('smooth draws the smooth section of --smooth --lateral 0',
    (await page.$eval('#survey-json', (e) => e.textContent)) === execFileSync(invert, ['--profile', surveyFile, '--smooth', '--lateral', '0', '--json']).toString() &&
    (await page.$$('#section rect[fill^="rgb"]')).length >= 30 * 20);
  // A reload keeps the survey and its settings: inverted again, the same answer.
  const smoothProfile = await page.$eval('#survey-json', (e) => e.textContent);
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => document.getElementById('survey-json').textContent !== '', { timeout: 120000 }).catch(() => {});
  check('a reload keeps the survey and its settings', await page.evaluate(() =>
    document.getElementById('survey-smooth').checked && document.getElementById('lateral').value === '0' &&
    document.getElementById('survey-message').textContent.endsWith('Kept from your last visit ("New" forgets it).') &&
    !document.getElementById('section-panel').hidden) && (await page.$eval('#survey-json', (e) => e.textContent)) === smoothProfile,
    await page.$eval('#survey-message', (e) => e.textContent));
  // A station named as markup stays text.
  const named = path.join(downloads, 'named.csv');
  const evil = '<img src=x onerror=window.pwned=1>';
  fs.writeFileSync(named, 'station;x;ab2;rhoa\n' + [1.5, 3, 6, 10, 20, 30, 60, 100].map((a, i) => `${evil};0;${a};${[100, 95, 80, 60, 55, 80, 140, 200][i]}`).join('\n') + '\n');
  await (await page.$('#survey-file')).uploadFile(named);
  await page.waitForFunction(() => document.getElementById('survey-message').textContent.startsWith('named.csv: 1 station inverted'), { timeout: 60000 });
  check('a station named as markup is shown as text, and runs nothing', await page.evaluate(() =>
    !window.pwned && !document.querySelector('#section img') && document.querySelector('#section .station text').textContent.startsWith('<img')));
  await page.close();

  // 12. An instrument's line file opened where a sounding is: a Res2DInv
  // Wenner line on 64 electrodes as an instrument's PC saves it (CR LF, a
  // Latin-1 title), over a cover thickening along the line, with two
  // negative readings (one a logger's -999.99); the survey path, as
  // vescurve-invert --profile.
  const lineFile = path.join(downloads, 'wenner-line.dat');
  const levels = [2, 4, 6, 8, 10, 12, 14, 16], lineRows = [];
  for (let m = 24; m <= 39; ++m) {
    const rhoa = nativeCurve(['--rho', '120,25,400', '--thk', `${(2 + (m - 24) * 0.2).toFixed(1)},12`, '--array', 'wenner', '--a', levels.join(',')]);
    levels.forEach((a, k) => lineRows.push(`${m - 1.5 * a} ${a} ${m === 30 && a === 8 ? '-3.5' : rhoa[k]}`));
  }
  lineRows.push('30 6 -999.99');
  const lineBytes = Buffer.from(['Profil Süd, µ-Wenner', '1', '1', String(lineRows.length), '0', '0', ...lineRows, '0', '0', '0', '0', ''].join('\r\n'), 'latin1');
  fs.writeFileSync(lineFile, lineBytes);
  const lineRun = (args) => { const r = spawnSync(invert, args); return { out: r.stdout.toString(), err: r.stderr.toString() }; };
  const lineNative = lineRun(['--profile', lineFile, '--json']);
  page = await open('', 1366, 900);
  await (await page.$('#data-file')).uploadFile(lineFile);
  await page.waitForFunction(() => document.getElementById('survey-json').textContent !== '', { timeout: 120000 });
  const lineJson = await page.$eval('#survey-json', (e) => e.textContent);
  check('a line file opened as a sounding goes to the survey: vescurve-invert --profile FILE --json, byte for byte',
    lineNative.out !== '' && lineJson === lineNative.out, lineNative.err);
  const summary = await page.$eval('#survey-line', (e) => e.textContent);
  check('the page says what the line gave, as the program does',
    summary.startsWith('wenner-line.dat: ') && lineNative.err.includes(`: ${summary.slice('wenner-line.dat: '.length, -1)}\n`) &&
    /2 negative set aside: 16 stations/.test(summary), `${summary} | ${lineNative.err}`);
  check('and the sounding\'s panel says where it went', (await page.$eval('#data-message', (e) => e.textContent)) ===
    'wenner-line.dat: a multi-electrode line (res2dinv), opened as the survey below.');
  const lineResult = JSON.parse(lineJson);
  // Wenner readings are Schlumberger placements (AB/2 = 3a/2, MN/2 = a/2): the survey's array.
  check('the line\'s readings are a pseudo-section by AB/2, a cell each, beside its section',
    (await page.$$('#survey-readings rect.survey-reading')).length === 16 * 8 + 1 - 2 && lineResult.n === 16 * 8 + 1 - 2 &&
    (await page.$eval('#survey-readings', (e) => [...e.querySelectorAll('text')].some((t) => t.textContent === 'AB/2 (m), down'))) &&
    (await page.$$('#section .station[role="button"]')).length === lineResult.stations.length && lineResult.stations.length === 16);
  await page.evaluate(() => document.getElementById('section-panel').scrollIntoView());
  await page.screenshot({ path: path.join(shots, 'page-1366-line.png') });
  // Its station's sounding: the model shaded below its depths of investigation.
  await page.click('#section .station[data-index="8"]');
  await page.waitForFunction(() => document.querySelectorAll('#plot .doi-shade').length > 0, { timeout: 10000 }).catch(() => {});
  const st9 = lineResult.stations[8];
  check('a line\'s station shows its fit shaded below its likely and possible depths of investigation',
    (await page.$$eval('#plot .doi-shade', (r) => r.map((x) => x.dataset.doi).join())) === 'likely,possible' &&
    (await page.$eval('#layer-table tfoot', (e) => e.textContent)).includes(`likely ${Number(st9.doi.likely.toPrecision(4))} m`) &&
    st9.investigation_depth === st9.doi.likely);
  await page.close();
  page = await open('', 390, 844);
  const latin = path.join(downloads, 'wenner-line-phone.dat');
  fs.writeFileSync(latin, lineBytes);
  await (await page.$('#survey-file')).uploadFile(latin);
  await page.waitForFunction(() => document.getElementById('survey-json').textContent !== '', { timeout: 120000 });
  check('the survey\'s own button takes a line file too', (await page.$eval('#survey-json', (e) => e.textContent)) === lineNative.out);
  // The format chosen rather than recognised: read as that format, as
  // vescurve-invert --format NAME reads it, and refused in the program's
  // words by another format's reader.
  const chosen = async (name) => {
    await page.evaluate(() => { document.getElementById('survey-message').textContent = ''; });
    await page.select('#survey-format', name);
    await page.waitForFunction(() => document.getElementById('survey-message').textContent !== '', { timeout: 120000 });
    return page.$eval('#survey-message', (e) => e.textContent);
  };
  check('the format choice is the content\'s recognition, then every format the library reads',
    (await page.$$eval('#survey-format option', (o) => o.map((x) => x.value).join())) ===
      ',res2dinv,bert,abem-lund,sting,syscal,ares,lippmann,electra,ohmpi,das-1,prime');
  await chosen('res2dinv');
  const asRes2dinv = lineRun(['--profile', latin, '--format', 'res2dinv', '--json']);
  check('a line read as the format chosen is vescurve-invert --profile FILE --format NAME --json, byte for byte',
    asRes2dinv.out === lineNative.out && (await page.$eval('#survey-json', (e) => e.textContent)) === asRes2dinv.out, asRes2dinv.err);
  for (const wrong of ['bert', 'syscal']) {
    const said = await chosen(wrong);
    const refused = lineRun(['--profile', latin, '--format', wrong, '--json']);
    // The program names the file and its line ("vescurve-invert: FILE:3: ..."), the page the file's name and the line.
    const m = refused.err.match(/^vescurve-invert: (.*?):(\d+): (.*)\n$/s);
    check(`a line that is not ${wrong} is refused in the program's words`,
      refused.out === '' && m !== null && m[1] === latin && said === `wenner-line-phone.dat: line ${m[2]}: ${m[3]}`,
      `${said} | ${refused.err}`);
  }
  await page.select('#survey-format', '');
  await page.evaluate(() => document.getElementById('section-panel').scrollIntoView());
  await page.screenshot({ path: path.join(shots, 'page-390-line.png') });
  await page.close();

  // 13. An area survey: the channel example's grid, tied along its
  // triangulation, as vescurve-invert --area, and its map of the depth to
  // the first interface, blank where the data do not see it.
  const areaFile = path.join(examples, 'channel-area.csv');
  const areaNative = lineRun(['--area', areaFile, '--json']);
  page = await open('', 1366, 900);
  const mapped = async () => {
    await page.waitForFunction(() => !document.getElementById('area-message').textContent.endsWith('inverting…') &&
      document.getElementById('area-message').textContent !== '', { timeout: 120000 });
    return page.$eval('#area-message', (e) => e.textContent);
  };
  await (await page.$('#area-file')).uploadFile(areaFile);
  const areaSaid = await mapped();
  const areaResult = JSON.parse(areaNative.out || '{"stations": []}');
  check('an area in the browser is vescurve-invert --area --json, byte for byte',
    areaNative.out !== '' && (await page.$eval('#area-json', (e) => e.textContent)) === areaNative.out, `${areaSaid} | ${areaNative.err}`);
  const cells = (await page.$$('#area-map rect.area-cell')).length;
  check('its map has a cell for each node the data see, and every station marked',
    cells > 100 && cells < 60 * 60 && (await page.$$('#area-map circle.area-station')).length === areaResult.stations.length &&
    (await page.$eval('#area-map text', (e) => e.textContent)).startsWith('depth to interface 1: ') &&
    (await page.$eval('#area-map', (e) => !e.hasAttribute('hidden') && e.getBoundingClientRect().height > 200)), String(cells));
  await page.evaluate(() => document.getElementById('area-panel').scrollIntoView());
  await page.screenshot({ path: path.join(shots, 'page-1366-area.png') });
  // Deep below what the data see, nothing is drawn; a quantity the library refuses is refused in its words.
  await page.$eval('#area-quantity', (e) => { e.value = 'rho@100000'; e.dispatchEvent(new Event('change')); });
  await mapped();
  check('a resistivity far below every station\'s depth of investigation leaves every cell empty',
    (await page.$$('#area-map rect.area-cell')).length === 0 && (await page.$$('#area-map circle.area-station.unseen')).length === areaResult.stations.length);
  await page.$eval('#area-quantity', (e) => { e.value = 'depth@9'; e.dispatchEvent(new Event('change')); });
  const beyond = await mapped();
  const mapRefused = lineRun(['--area', areaFile, '--json', '--map', 'depth@9', path.join(downloads, 'never.svg')]);
  check('an interface the models do not have is refused as the program refuses it',
    mapRefused.err.includes(`: ${beyond.slice('channel-area.csv: '.length)}`) && (await page.$eval('#area-map', (e) => e.hasAttribute('hidden'))), `${beyond} | ${mapRefused.err}`);
  await page.close();

  check('no request left this machine', outside.length === 0, outside.join(' '));
  check('no load asks for a file that is not there (a favicon, say)', missing.length === 0, missing.join(' '));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(downloads, { recursive: true, force: true });
}
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
