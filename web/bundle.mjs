// The page's modules as one classic script, for a page opened from the
// disk too: browsers load no module script from a file:// page.  Each
// module becomes a function that runs once, in the order of the imports,
// and returns its exports; an import takes them from the one it names.
// The modules keep to what this needs: imports of named exports, one a
// statement, from './name.js'; exports of a function, class or const
// declared at the top (never a let: no binding changes after the import);
// no import circle.
//   node web/bundle.mjs ENTRY.js OUT.js   (OUT may be /dev/stdout)
import fs from 'node:fs';
import path from 'node:path';

const [entry, out] = process.argv.slice(2);
const dir = path.dirname(path.resolve(entry));
const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w-]+\.js)';[ \t]*\n/gm;
const EXPORT = /^export (?:async function|function|class|const) ([\w$]+)/gm;

function fail(message) {
  process.stderr.write(`web/bundle.mjs: ${message}\n`);
  process.exit(2);
}

const id = (file) => '$' + file.replace(/\.js$/, '').replace(/\W/g, '_');
const modules = [];  // in the order they run
const state = new Map();  // file: 'open' while its imports load, then 'done'

function add(file, from) {
  if (state.get(file) === 'done') return;
  if (state.get(file) === 'open') fail(`${from} and ${file} import each other, through a circle`);
  state.set(file, 'open');
  let source;
  try { source = fs.readFileSync(path.join(dir, file), 'utf8'); } catch (e) { fail(`${from}: cannot read ${file}`); }
  const imports = [];
  let body = source.replace(IMPORT, (_, names, target) => {
    add(target, file);
    const parts = names.split(',').map((n) => n.trim()).filter(Boolean).map((n) => n.replace(/^([\w$]+)\s+as\s+([\w$]+)$/, '$1: $2'));
    imports.push(`const { ${parts.join(', ')} } = ${id(target)};`);
    return '';
  });
  if (/^\s*(import|export)\b(?! (?:async function|function|class|const) )/m.test(body))
    fail(`${file}: an import or export this bundler does not take: ${body.match(/^\s*(import|export)\b.*$/m)[0]}`);
  const names = [...body.matchAll(EXPORT)].map((m) => m[1]);
  body = body.replace(/^export /gm, '');
  modules.push(`// ---- ${file}\nconst ${id(file)} = (() => {\n${imports.join('\n')}\n${body}\nreturn { ${names.join(', ')} };\n})();\n`);
  state.set(file, 'done');
}

add(path.basename(entry), 'the command line');
const text = `// Built by web/bundle.mjs from ${modules.length} modules of web/page; edit those.\n'use strict';\n(() => {\n${modules.join('\n')}})();\n`;
write(out, text);

// The output whole or not at all: a file goes through a temporary one and a
// rename (through a symbolic link, onto the file it names, the link kept);
// standard output by its name (/dev/stdout), a pipe or a device is written
// as it is, the text in one call, and nothing is ever renamed over it.
function write(file, whole) {
  let kind = null;
  try { kind = fs.statSync(file); } catch (e) { if (e.code !== 'ENOENT') fail(`cannot write ${file}: ${e.message}`); }
  if (kind && kind.isDirectory()) fail(`cannot write ${file}: it is a folder`);
  // Standard output through its descriptor: a socket (a child process's
  // output, say) cannot be opened by name, and a redirection keeps its mode.
  let own = null;
  try { own = fs.fstatSync(1); } catch { /* no standard output */ }
  const stdout = kind && own && own.dev === kind.dev && own.ino === kind.ino;
  if (stdout || (kind && !kind.isFile())) {
    try { fs.writeFileSync(stdout ? 1 : file, whole); } catch (e) { fail(`cannot write ${file}: ${e.message}`); }
    return;
  }
  if (!kind && fs.lstatSync(file, { throwIfNoEntry: false }))
    fail(`cannot write ${file}: a symbolic link to nothing`);
  const target = kind ? fs.realpathSync(file) : path.resolve(file);
  const part = `${target}.${process.pid}.part`;
  let made = false;
  try {
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(part, whole, { flag: 'wx' });
    made = true;
    fs.renameSync(part, target);
  } catch (e) {
    if (made) fs.rmSync(part, { force: true });
    fail(`cannot write ${file}: ${e.message}`);
  }
}
