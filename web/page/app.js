// The page: the model table, the plot, field data, the inversion, the
// survey and the exports.  Every value shown comes from the libraries
// (vescurve.js) and is rendered by them; the modules lay out and draw, and
// this file wires the page's events to them.
import { invertArea, loadArea } from './area.js';
import { $, PANES, RESULT_PANES, clearPanes } from './dom.js';
import { secondKey } from './data.js';
import { curveCsv, exportName, fitCsv, modelJson, modelOfJson, pictureSvg, reportText, save } from './exports.js';
import { counted, decimal } from './format.js';
import { fileBytes, textBytes } from './memory.js';
import { library, load } from './module.js';
import { addressWriter, modelOfQuery } from './query.js';
import {
  cancelSample, invertOptions, loadData, renderSoundings, restoringWork, run, sampleOptions, saveWork, showPosterior,
  showResult, showSounding, worker,
} from './sounding.js';
import { forgetWork, keptWork, valueNames } from './storage.js';
import { canRedo, canUndo, page, redo, remember, soundings, state, subscribe, undo, update } from './store.js';
import { fillLineFormats, invertSurvey, loadConstraints, loadSurvey, restoreSurvey, selectStation } from './survey.js';
import { renderModelTable } from './table.js';
import { draw, schedule, status, view } from './view.js';

const second = () => secondKey(library.arrays[state.array]);

function renderArrayChoice() {
  $('array').value = state.array;
  // The result file is the sounding program's: a Schlumberger curve, whatever the array shown.
  $('export-result').textContent = state.array === 'schlumberger' ? 'Result file (800 bytes)'
    : "Result file (800 bytes: the program's Schlumberger curve of this model)";
  const key = second();
  $('second-label').hidden = !key;
  $('second-name').textContent = key === 'n' ? 'n' : 'MN/2 (m, 0: ideal)';
  $('second').value = state.second;
  $('second').min = key === 'n' ? '1' : '0';
}

function renderUndo() {
  $('undo').disabled = !canUndo();
  $('redo').disabled = !canRedo();
}

function readQuery() {
  const q = modelOfQuery(location.search, library.arrays, state, page.notice);
  Object.assign(state, q.model);
  page.notice = q.notice;
}

// What a change names, redrawn (store.js).
subscribe((c) => {
  if (c.step) view.address.step();
  if (c.table) renderModelTable($('model'), state, $('add-layer'));
  if (c.array) renderArrayChoice();
  if (c.undo) renderUndo();
  if (c.soundings) renderSoundings();
  if (c.kept) keptChanged();
  if (c.save) saveWork();
  if (c.draw) schedule();
});

// ---- The model table and the array

function wireModel() {
  // An edit of a field is one step, however many keys it takes.
  let editing = null;
  $('model').addEventListener('focusout', () => { editing = null; });
  $('model').addEventListener('input', (e) => {
    page.notice = '';
    const t = e.target;
    if (!t.dataset.param) return;
    if (editing !== t) { remember(); editing = t; }
    const v = decimal(t.value);
    // A chargeability is 0 or more and below 1000 mV/V; the rest positive.
    const m = t.dataset.param === 'm';
    const ok = Number.isFinite(v) && (m ? v >= 0 && v < 1000 : v > 0);
    t.setAttribute('aria-invalid', String(!ok));
    // The fault is said beside the field, and the field points to it.
    const id = `error-${t.dataset.param}-${t.dataset.k}`;
    $(id)?.remove();
    t.removeAttribute('aria-describedby');
    if (!ok) {
      const said = document.createElement('span');
      said.id = id;
      said.className = 'field-error';
      said.textContent = m ? 'from 0 to below 1000, please' : 'a positive number, please';
      t.after(said);
      t.setAttribute('aria-describedby', id);
      return status(`The ${t.getAttribute('aria-label')} must be ${m ? 'from 0 to below 1000' : 'a positive number'}.`);
    }
    state[t.dataset.param][Number(t.dataset.k)] = v;
    schedule();
  });
  $('model').addEventListener('click', (e) => {
    const t = e.target.closest('button');
    if (!t) return;
    if (t.dataset.remove !== undefined) {
      remember();
      const k = Number(t.dataset.remove);
      state.rho.splice(k, 1);
      state.thk.splice(Math.min(k, state.thk.length - 1), 1);
      if (state.m) state.m.splice(k, 1);
      update({ table: true, draw: true });
    } else if (t.dataset.toggle) {
      const set = t.dataset.toggle === 'fix' ? state.fixed : state.bounded;
      const other = t.dataset.toggle === 'fix' ? state.bounded : state.fixed;
      if (set.has(t.dataset.name)) set.delete(t.dataset.name); else { set.add(t.dataset.name); other.delete(t.dataset.name); }
      update({ table: true, save: true });
    }
  });
  $('add-layer').addEventListener('click', () => {
    remember();
    // A new layer above the basement, as thick as everything above it.
    const above = state.thk.reduce((a, b) => a + b, 0) || 10;
    state.thk.push(above);
    state.rho.splice(state.rho.length - 1, 0, state.rho[state.rho.length - 1]);
    if (state.m) state.m.splice(state.m.length - 1, 0, state.m[state.m.length - 1]);
    update({ table: true, draw: true });
  });
}

function wireArray() {
  $('array').addEventListener('change', () => {
    page.notice = '';
    remember();
    state.array = $('array').value;
    state.second = second() === 'n' ? 1 : 0;
    update({ array: true, draw: true });
    // The file's columns mean the array's placements: read again for this one.
    rereadData();
  });
  $('second').addEventListener('focus', () => remember());
  $('second').addEventListener('input', () => {
    const v = Number($('second').value);
    const ok = Number.isFinite(v) && (second() === 'n' ? v > 0 : v >= 0);
    $('second').setAttribute('aria-invalid', String(!ok));
    if (!ok) return status('MN/2 must be at least 0, and n positive.');
    state.second = v;
    schedule();
  });
}

// The readings left out changed (a click, a key, an undo): a fit or a
// posterior of other readings is not this sounding's, so it goes, and the
// page says why.
function keptChanged() {
  const stale = [state.fit && 'the fit', state.posterior && 'the posterior'].filter(Boolean);
  if (stale.length) {
    state.fit = state.posterior = null;
    page.lastResult = null;
    clearPanes(RESULT_PANES);
    $('use-fit').hidden = $('export-fit').hidden = true;
    $('invert-message').textContent = `${stale.join(' and ')} of other readings cleared: invert again.`.replace(/^t/, 'T');
  }
  saveWork();
  const n = state.data.left.size;
  $('data-message').textContent = `${state.data.name}: ${counted(state.data.readings.length, 'reading')}` +
    (n ? `, ${n} left out of the inversion (a click on one takes it back).` : '.');
}

// ---- The plot: a reading left out by a click, a layer dragged or moved by the keys

function wirePlot() {
  const plot = $('plot');
  window.addEventListener('resize', () => schedule());
  const svgPoint = (e) => {
    const p = plot.createSVGPoint();
    p.x = e.clientX;
    p.y = e.clientY;
    return p.matrixTransform(plot.getScreenCTM().inverse());
  };
  const setDepth = (k, d) => {
    const above = state.thk.slice(0, k).reduce((a, b) => a + b, 0);
    state.thk[k] = Math.max(d - above, 1e-3);
  };
  plot.addEventListener('click', (e) => {
    const c = e.target.closest('circle.reading');
    if (c && state.data) toggleReading(Number(c.dataset.i));
  });
  plot.addEventListener('keydown', (e) => {
    const c = e.target.closest('circle.reading');
    if (!c || !state.data || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    toggleReading(Number(c.dataset.i), true);
  });
  // Reading i left out, or taken back (a step undo takes back); focused,
  // the keyboard's place kept on it after the redraw.
  function toggleReading(i, focused = false) {
    remember();
    if (state.data.left.has(i)) state.data.left.delete(i); else state.data.left.add(i);
    keptChanged();
    if (!focused) return schedule();
    draw();
    plot.querySelector(`circle.reading[data-i="${i}"]`)?.focus();
  }
  plot.addEventListener('pointerdown', (e) => {
    const h = e.target.closest('[data-drag]');
    if (!h) return;
    remember();
    view.drag = { what: h.dataset.drag, k: Number(h.dataset.k) };
    plot.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  plot.addEventListener('pointermove', (e) => {
    const drag = view.drag;
    if (!drag || !view.axes) return;
    const p = svgPoint(e);
    if (drag.what === 'rho') state.rho[drag.k] = Math.min(Math.max(view.axes.sa.ix(p.x), 1e-3), 1e7);
    else setDepth(drag.k, view.axes.sa.iy(p.y));
    schedule();
  });
  // The axes follow the model again once the drag ends.
  // A dragged value keeps four significant digits, as a person would type it.
  const endDrag = () => {
    const drag = view.drag;
    if (!drag) return;
    const list = drag.what === 'rho' ? state.rho : state.thk;
    list[drag.k] = Number(list[drag.k].toPrecision(4));
    view.drag = null;
    update({ table: true, draw: true });
  };
  plot.addEventListener('pointerup', endDrag);
  plot.addEventListener('pointercancel', endDrag);
  plot.addEventListener('keydown', (e) => {
    const h = e.target.closest('[data-drag]');
    if (!h) return;
    const k = Number(h.dataset.k), up = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[e.key];
    if (!up) return;
    const f = Math.pow(1.05, up);
    if (!e.repeat) remember();
    if (h.dataset.drag === 'rho') state.rho[k] *= f; else state.thk[k] *= f;
    e.preventDefault();
    update({ table: true, draw: true });
  });
}

// ---- Field data, the inversion and the posterior

// A file's text, to took(text), or its fault said in where; bytes: its
// bytes as they are instead, one character a byte (memory.js fileBytes).
function readFile(file, took, where, bytes = false) {
  const reader = new FileReader();
  reader.onload = () => took(bytes ? fileBytes(reader.result) : String(reader.result));
  reader.onerror = () => { $(where).textContent = `${file.name}: cannot read the file.`; };
  if (bytes) reader.readAsArrayBuffer(file); else reader.readAsText(file);
}

// The file on screen read again, as the columns, the array or the error of
// readings that give none now say.
function rereadData() {
  if (page.lastFile && state.data && !state.data.station) loadData(page.lastFile.name, page.lastFile.text, true);
}

function wireData() {
  $('soundings').addEventListener('change', () => showSounding(Number($('soundings').value)));
  // A multi-electrode line file, as the libraries recognise it, is a survey.
  const open = (file) => readFile(file, (bytes) => {
    // A format chosen makes the file a line of that format, refused if it is not one.
    const format = $('survey-format').value || library.lineFormat(bytes);
    if (format) {
      $('data-message').className = 'ok';
      $('data-message').textContent = $('survey-format').value ? `${file.name}: read as the format chosen (${format}) in the survey below.`
        : `${file.name}: a multi-electrode line (${format}), opened as the survey below.`;
      loadSurvey(file.name, bytes);
      $('survey-panel').scrollIntoView();
    } else loadData(file.name, new TextDecoder().decode(textBytes(bytes)));
  }, 'data-message', true);
  $('data-file').addEventListener('change', (e) => { if (e.target.files[0]) open(e.target.files[0]); });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files[0]) open(e.dataTransfer.files[0]);
  });
  drop.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); $('data-file').click(); } });
  $('columns').addEventListener('change', rereadData);
  $('default-error').addEventListener('change', rereadData);
  $('invert').addEventListener('click', () => run('invert', 'invert', 'Inverting…', invertOptions(), showResult));
  $('sample').addEventListener('click', () => run('sample', 'sample', 'Sampling…', sampleOptions(), showPosterior));
  $('cancel-sample').addEventListener('click', () => { if (!cancelSample()) status('The posterior runs on the page\'s own thread here, which cannot be stopped.'); });
  $('use-fit').addEventListener('click', () => {
    if (!state.fit) return;
    remember();
    // Four significant digits, as a drag leaves them: the fit's own digits stay in its JSON.
    const L = state.fit.json.layers, typed = (v) => Number(v.toPrecision(4));
    state.rho = L.map((l) => typed(l.resistivity));
    state.thk = L.slice(0, -1).map((l) => typed(l.thickness));
    if (state.m && L[0].chargeability !== undefined) state.m = L.map((l) => typed(l.chargeability));
    update({ table: true, draw: true });
  });
  $('new-work').addEventListener('click', () => {
    forgetWork();
    state.data = state.fit = state.posterior = state.m = null;
    page.lastResult = null;
    soundings.length = 0;
    page.current = -1;
    renderSoundings();
    state.fixed.clear();
    state.bounded.clear();
    page.lastFile = null;
    clearPanes(PANES);
    $('use-fit').hidden = $('export-fit').hidden = true;
    $('invert').disabled = $('sample').disabled = true;
    update({ table: true, draw: true });
  });
  $('default-error').value = String(library.defaults.error);
  for (const id of ['columns', 'default-error', 'layers', 'segment-shift']) $(id).addEventListener('change', () => saveWork());
  $('default-error').addEventListener('input', () => {
    const v = decimal($('default-error').value);
    $('default-error').setAttribute('aria-invalid', String(!(v > 0)));
  });
}

// The work kept from the last visit, taken back (storage.js).
function restoreWork() {
  const work = keptWork();
  if (!work) return;
  restoringWork(true);
  try {
    if (typeof work.columns === 'string') $('columns').value = work.columns;
    if (typeof work.error === 'string') $('default-error').value = work.error;
    if (typeof work.layers === 'string' && [...$('layers').options].some((o) => o.value === work.layers)) $('layers').value = work.layers;
    $('segment-shift').checked = work.segmentShift === true;
    state.fixed = new Set(valueNames(work.fixed));
    state.bounded = new Set(valueNames(work.bounded));
    if (work.data && typeof work.data.text === 'string' && typeof work.data.name === 'string') {
      loadData(work.data.name, work.data.text);
      if (state.data) {
        for (const i of Array.isArray(work.data.left) ? work.data.left : [])
          if (Number.isInteger(i) && i >= 0 && i < state.data.readings.length) state.data.left.add(i);
        const r = work.result && work.result.r;
        if (r && typeof r.json === 'string' && !r.error && Array.isArray(r.fitted)) {
          const left = new Set(work.result.left);
          showResult(r, performance.now(), state.data.readings.filter((x, i) => !left.has(i)), false);
          $('invert-message').textContent = 'The last inversion, kept from your last visit.';
        }
        $('data-message').textContent += ' Kept from your last visit ("New" forgets it).';
      }
    }
  } finally {
    restoringWork(false);
  }
  renderModelTable($('model'), state, $('add-layer'));
}

// ---- The survey

function wireSurvey() {
  $('section').addEventListener('click', (e) => {
    const g = e.target.closest('.station');
    if (g) selectStation(Number(g.dataset.index));
  });
  $('section').addEventListener('keydown', (e) => {
    const g = e.target.closest('.station');
    if (g && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); selectStation(Number(g.dataset.index)); }
  });
  $('survey-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (file) readFile(file, (text) => loadSurvey(file.name, text), 'survey-message', true);
  });
  $('survey-constraints').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (file) readFile(file, (text) => loadConstraints(file.name, text), 'survey-message');
  });
  $('lateral').addEventListener('input', () => { $('lateral-value').textContent = $('lateral').value; });
  $('lateral').addEventListener('change', invertSurvey);
  $('survey-layers').addEventListener('change', invertSurvey);
  $('survey-format').addEventListener('change', invertSurvey);
  $('survey-smooth').addEventListener('change', () => { $('survey-layers').disabled = $('survey-smooth').checked; invertSurvey(); });
  $('invert-survey').addEventListener('click', invertSurvey);
  $('area-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (file) readFile(file, (text) => loadArea(file.name, text), 'area-message', true);
  });
  $('area-quantity').addEventListener('change', invertArea);
}

// ---- Exports, and a model loaded back

function wireExports() {
  const info = () => library.arrays[state.array];
  const picture = () => pictureSvg($('plot'), view.g.W, view.g.H, state, info());
  $('export-result').addEventListener('click', () => save(exportName(state, '', 'out'), new Blob([library.resultFile(state.rho, state.thk)], { type: 'text/plain' })));
  $('export-csv').addEventListener('click', () => {
    if (!view.shown) return status('There is no curve to export: the array cannot take these spacings.');
    save(exportName(state, 'curve', 'csv'), new Blob([curveCsv(library.arrays[view.shown.array], view.shown)], { type: 'text/csv' }));
  });
  $('export-model').addEventListener('click', () => save(exportName(state, 'model', 'json'), new Blob([modelJson(state, info())], { type: 'application/json' })));
  $('export-report').addEventListener('click', () => save(exportName(state, 'report', 'txt'),
    new Blob([reportText(state, $('inversion-report').textContent, new Date().toISOString().slice(0, 10))], { type: 'text/plain' })));
  $('export-json').addEventListener('click', () => save(exportName(state, 'inversion', 'json'), new Blob([$('inversion-json').textContent], { type: 'application/json' })));
  $('export-fitted').addEventListener('click', () => {
    if (!state.fit || !state.data) return;
    save(exportName(state, 'fit', 'csv'), new Blob([fitCsv(info(), state.fit)], { type: 'text/csv' }));
  });
  // The posterior as the program writes it: --sample --json, and --ensemble.
  $('export-posterior-json').addEventListener('click', () => save(exportName(state, 'posterior', 'json'),
    new Blob([$('sample-json').textContent], { type: 'application/json' })));
  $('export-ensemble').addEventListener('click', () => {
    if (page.ensemble && page.ensemble.of === state.posterior) save(exportName(state, 'ensemble', 'csv'), new Blob([page.ensemble.text], { type: 'text/csv' }));
  });
  // A model saved by "Model as JSON" loads back, checked as a link's model is.
  $('load-model').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (!file) return;
    file.text().then((text) => {
      const m = modelOfJson(text, library.arrays, (model) => library.curve(model.rho, model.thk, 'schlumberger', [10], [0]).text);
      if (!m) return status(`${file.name} is not a model saved by this page: {"rho": [...], "thk": [...], "array": ...}.`);
      remember();
      Object.assign(state, m);
      update({ table: true, array: true, draw: true });
    });
    e.target.value = '';
  });
  $('export-svg').addEventListener('click', () => save(exportName(state, '', 'svg'), new Blob([picture()], { type: 'image/svg+xml' })));
  $('export-png').addEventListener('click', () => {
    const img = new Image();
    img.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = 2 * view.g.W;
      canvas.height = 2 * (view.g.H + 60);
      canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((b) => save(exportName(state, '', 'png'), b), 'image/png');
    };
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(picture());
  });
}

// ---- Undo, redo, and Back through the model's steps

function wireHistory() {
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  document.addEventListener('keydown', (e) => {
    // A text field keeps its own undo.
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.target.matches('input[type="text"], input:not([type]), textarea')) return;
    const key = e.key.toLowerCase();
    if (key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); } else if (key === 'y' || (key === 'z' && e.shiftKey)) { e.preventDefault(); redo(); }
  });
  window.addEventListener('popstate', () => {
    state.array = 'schlumberger';
    readQuery();
    update({ table: true, array: true, draw: true });
  });
}

async function main() {
  await load();
  fillLineFormats();
  view.address = addressWriter(state, library.arrays);
  wireModel();
  wireArray();
  wirePlot();
  wireData();
  wireSurvey();
  wireExports();
  wireHistory();
  // The worker loads, compiles and warms its module while the page is idle,
  // so that a first inversion waits for none of it.
  setTimeout(worker.start, 0);
  readQuery();
  renderUndo();
  renderModelTable($('model'), state, $('add-layer'));
  restoreWork();
  restoreSurvey();
  renderArrayChoice();
  draw();
  document.body.dataset.ready = 'true';
}

main();
