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

test('the output is written whole through a link, to a pipe as it is, never renamed over what is no file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vescurve-bundle-'));
  const main = path.join(dir, 'main.js');
  fs.writeFileSync(main, "export const a = 1;\n");
  const run = (out) => spawnSync(process.execPath, [bundler, main, out], { encoding: 'utf8' });
  const built = /^\/\/ Built by web\/bundle\.mjs from 1 modules/;
  try {
    // Standard output, a pipe here, named as /dev/stdout names it: the
    // bundle goes down the pipe and the link stays a link.
    const stdout = path.join(dir, 'stdout');
    fs.symlinkSync('/proc/self/fd/1', stdout);
    let r = run(stdout);
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stdout, built);
    assert.ok(fs.lstatSync(stdout).isSymbolicLink());

    // A link to a file: the file it names is replaced, the link kept.
    const real = path.join(dir, 'real.js');
    fs.writeFileSync(real, 'old');
    const link = path.join(dir, 'link.js');
    fs.symlinkSync(real, link);
    r = run(link);
    assert.equal(r.status, 0, r.stderr);
    assert.ok(fs.lstatSync(link).isSymbolicLink());
    assert.match(fs.readFileSync(real, 'utf8'), built);

    // A folder and a link to nothing are refused and left as they were.
    const folder = path.join(dir, 'folder');
    fs.mkdirSync(folder);
    const dangling = path.join(dir, 'dangling.js');
    fs.symlinkSync(path.join(dir, 'nothing.js'), dangling);
    for (const [out, words] of [[folder, 'it is a folder'], [dangling, 'a symbolic link to nothing']]) {
      r = run(out);
      assert.equal(r.status, 2, words);
      assert.ok(r.stderr.includes(words), r.stderr);
    }
    assert.ok(fs.statSync(folder).isDirectory());
    assert.ok(fs.lstatSync(dangling).isSymbolicLink());
    assert.deepEqual(fs.readdirSync(dir).sort(), ['dangling.js', 'folder', 'link.js', 'main.js', 'real.js', 'stdout']);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
