// The survey: a profile's soundings inverted together in a worker of its
// own (so that a sounding's inversion may run beside it), its section, and
// a station shown as the sounding on screen.
import { $ } from './dom.js';
import { counted, digits } from './format.js';
import { client, library } from './module.js';
import { readingsFigure, sectionFigure, sectionMinWidth } from './section.js';
import { showStation } from './sounding.js';
import { keepSurvey, keptSurvey } from './storage.js';
import { remember, state, survey, update } from './store.js';

const worker = client(library, 'worker.js');

export function profileOptions() {
  const o = { lateral: Number($('lateral').value), array: state.array };
  if ($('survey-smooth').checked) o.smooth = true; else o.layers = Number($('survey-layers').value);
  if (survey.constraints !== null) o.constraints = survey.constraints;
  return JSON.stringify(o);
}

// The format choice: "recognise from the content", then every line file
// format the libraries read, their names as option text.
export function fillLineFormats() {
  $('survey-format').append(...library.lineFormats.map((name) => {
    const o = document.createElement('option');
    o.value = name;
    o.textContent = name;
    return o;
  }));
}

// A constraints file's text, for the survey on screen (its name shown as text).
export function loadConstraints(name, text) {
  survey.constraints = text;
  $('constraints-name').textContent = name;
  invertSurvey();
}

export function loadSurvey(name, text, restored = false) {
  Object.assign(survey, { name, text, result: null, stations: null, selected: -1, constraints: null });
  $('constraints-name').textContent = '';
  for (const id of ['survey-report', 'survey-json', 'survey-line']) $(id).textContent = '';
  $('section-panel').hidden = true;
  $('invert-survey').disabled = false;
  $('survey-message').textContent = `${name}: inverting…`;
  survey.restored = restored;
  invertSurvey();
}

function showProfile(r, started) {
  $('survey-progress').hidden = true;
  $('invert-survey').disabled = false;
  if (r.error) {
    survey.result = null;
    $('section-panel').hidden = true;
    $('survey-message').textContent = `${survey.name}: ${r.error}`;
    return;
  }
  survey.result = JSON.parse(r.json);
  survey.stations = r.stations;
  $('survey-report').textContent = r.report;
  // What a line file gave: its readings, those set aside, its stations and array.
  $('survey-line').textContent = r.summary ? `${survey.name}: ${r.summary}.` : '';
  $('survey-json').textContent = r.json;
  const p = survey.result;
  $('survey-message').textContent = `${survey.name}: ${counted(p.stations.length, 'station')} inverted in ` +
    `${(performance.now() - started).toFixed(0)} ms, chi2/N ${digits(p.chi2_per_n, 4)}` +
    (p.lateral > 0 ? `, neighbours tied at ${p.lateral}.` : ', each station alone.') +
    (survey.restored ? ' Kept from your last visit ("New" forgets it).' : '');
  survey.restored = false;
  window.vescurveProfileMs = performance.now() - started;
  $('section').replaceChildren(...sectionFigure(p.stations, survey.selected));
  // The readings beside the layers, on the same distances.
  $('survey-readings').replaceChildren(...(readingsFigure(p.stations, r.stations.map((x) => x.readings), library.arrays[r.array].spacing) || []));
  for (const id of ['section', 'survey-readings']) $(id).style.setProperty('--section-min', `${sectionMinWidth(p.stations)}px`);
  $('section-panel').hidden = false;
  if (survey.selected >= 0 && survey.selected < p.stations.length) selectStation(survey.selected, false);
}

// The survey and its settings, kept over a reload.
function keep() {
  keepSurvey({ name: survey.name, text: survey.text, layers: $('survey-layers').value, smooth: $('survey-smooth').checked,
    lateral: $('lateral').value });
}

// The survey of the last visit, its settings taken back, inverted again.
export function restoreSurvey() {
  const k = keptSurvey();
  if (!k || typeof k.name !== 'string' || typeof k.text !== 'string') return;
  if ([...$('survey-layers').options].some((o) => o.value === k.layers)) $('survey-layers').value = k.layers;
  $('survey-smooth').checked = k.smooth === true;
  $('survey-layers').disabled = $('survey-smooth').checked;
  const lateral = Number(k.lateral);
  if (typeof k.lateral === 'string' && Number.isFinite(lateral) && lateral >= 0 && lateral <= 50) $('lateral').value = k.lateral;
  $('lateral-value').textContent = $('lateral').value;
  loadSurvey(k.name, k.text, true);
}

export function invertSurvey() {
  if (!survey.text) return;
  keep();
  const started = performance.now();
  $('invert-survey').disabled = true;
  $('survey-progress').hidden = false;
  $('survey-progress').value = 0;
  worker.request('profile', { text: survey.text, options: profileOptions(), format: $('survey-format').value }, (f) => { $('survey-progress').value = f; })
    .then((r) => showProfile(r, started));
}

// A station's readings and fit in the sounding's plot, its model in the table.
export function selectStation(i, focus = true) {
  const s = survey.result.stations[i], own = survey.stations[i];
  survey.selected = i;
  remember();
  showStation(`${survey.name}, station ${s.name}`, own.readings, { values: own.fitted, json: s },
    `Station ${s.name} of ${survey.name}: ${own.readings.length} readings and the profile's fit, chi2/N ${digits(s.chi2_per_n, 4)}.`);
  for (const g of $('section').querySelectorAll('.station')) g.setAttribute('aria-pressed', String(Number(g.dataset.index) === i));
  update({ table: true, draw: true });
  if (focus) $('section').querySelector(`.station[data-index="${i}"]`)?.focus();
}
