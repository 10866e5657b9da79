// The bundler that makes the page's modules one classic script: modules in
// the order of their imports, each its own scope; a circle or an export it
// cannot keep is refused.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import vm from 'node:vm';

const bundler = path.join(path.dirname(new URL(import.meta.url).pathname), '../../bundle.mjs');

function bundle(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vescurve-bundle-'));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  const out = path.join(dir, 'out.js');
  const r = spawnSync(process.execPath, [bundler, path.join(dir, 'main.js'), out], { encoding: 'utf8' });
  const text = fs.existsSync(out) ? fs.readFileSync(out, 'utf8') : null;
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: r.status, stderr: r.stderr, text };
}

test('modules run once, after what they import, each in its own scope', () => {
  const r = bundle({
    'main.js': "import { twice } from './b.js';\nimport { name as who, count } from './a.js';\nconst local = 'main';\nlog(`${who} ${twice(count)} ${local}`);\n",
    'a.js': "const local = 'a';\nexport const name = local;\nexport const count = 21;\nlog('a');\n",
    'b.js': "import { count } from './a.js';\nexport function twice(x) { return 2 * x; }\nlog('b ' + count);\n",
  });
  assert.equal(r.status, 0, r.stderr);
  const lines = [];
  vm.runInNewContext(r.text, { log: (s) => lines.push(s) });
  assert.deepEqual(lines, ['a', 'b 21', 'a 42 main']);
});

test('a circle, an export of a let, or another kind of import is refused', () => {
  for (const [files, words] of [
    [{ 'main.js': "import { a } from './a.js';\n", 'a.js': "import { m } from './main.js';\nexport const a = 1;\n" }, 'circle'],
    [{ 'main.js': 'export let n = 1;\n' }, 'export let'],
    [{ 'main.js': "import * as a from './a.js';\n", 'a.js': 'export const a = 1;\n' }, 'import * as a'],
    [{ 'main.js': "import { a } from './missing.js';\n" }, 'cannot read missing.js'],
  ]) {
    const r = bundle(files);
    assert.equal(r.status, 2, words);
    assert.ok(r.stderr.includes(words), r.stderr);
    assert.equal(r.text, null);
  }
});
