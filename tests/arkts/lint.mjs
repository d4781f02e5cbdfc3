// Checks ArkTS sources the way the platform's build does before it compiles
// them: the ArkTS linter (ArkTSLinter_1_1 of ohos-typescript) and the type
// checker, over .ets files and over the ArkTS examples of Markdown files
// (fenced blocks tagged `ts` or `arkts`). Any diagnostic fails the run.
//
//   node tests/arkts/lint.mjs [--expect RULE,...] FILE.ets|FILE.md ...
//
// With --expect the run passes only when the linter reports exactly those
// rules (each at least once) and the type checker nothing: the check that the
// linter is really at work.
//
// 'libvornaltcore.so' resolves to the module's declarations and 'vornaltcore'
// to the HAR's Index.ets; sdk.d.ts declares the few platform APIs the
// examples use.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const ts = createRequire(import.meta.url)('ohos-typescript');

// Markdown examples become .ets files of their own, named after the Markdown
// file and the example's first line so that a diagnostic says where it is.
function examplesOf(markdownPath, outDir) {
  const lines = fs.readFileSync(markdownPath, 'utf8').split('\n');
  const files = [];
  let block = null;
  lines.forEach((line, index) => {
    if (block === null) {
      if (/^```(ts|arkts)\s*$/.test(line)) block = { start: index + 2, body: [] };
      return;
    }
    if (/^```\s*$/.test(line)) {
      const base = path.basename(markdownPath, '.md');
      const file = path.join(outDir, `${base}.${path.basename(path.dirname(markdownPath))}.line${block.start}.ets`);
      fs.writeFileSync(file, block.body.join('\n') + '\n');
      files.push({ file, origin: `${path.relative(repo, markdownPath)}:${block.start}` });
      block = null;
    } else {
      block.body.push(line);
    }
  });
  if (block !== null) throw new Error(`${markdownPath}: unclosed code block from line ${block.start - 1}`);
  return files;
}

const args = process.argv.slice(2);
let expected = null;
if (args[0] === '--expect') {
  expected = new Set((args[1] ?? '').split(',').filter((rule) => rule !== ''));
  args.splice(0, 2);
}
if (args.length === 0 || (expected !== null && expected.size === 0)) {
  console.error('usage: node tests/arkts/lint.mjs [--expect RULE,...] FILE.ets|FILE.md ...');
  process.exit(2);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-arkts-'));
const sources = [];
try {
  for (const arg of args) {
    const full = path.resolve(arg);
    if (full.endsWith('.md')) {
      const examples = examplesOf(full, scratch);
      if (examples.length === 0) throw new Error(`${arg}: no ArkTS example found`);
      sources.push(...examples);
    } else {
      sources.push({ file: full, origin: path.relative(repo, full) });
    }
  }

  const options = {
    target: ts.ScriptTarget.ES2021,
    module: ts.ModuleKind.ES2020,
    moduleResolution: ts.ModuleResolutionKind.NodeJs,
    lib: ['lib.es2021.d.ts'],
    strict: true,
    // As the platform's build sets it for ArkTS: imports of native modules
    // ('*.so') then resolve to their declarations instead of being skipped.
    needDoArkTsLinter: true,
    noEmit: true,
    types: [],
    baseUrl: repo,
    paths: {
      'libvornaltcore.so': ['module/types/libvornaltcore/index.d.ts'],
      vornaltcore: ['har/Index.ets'],
    },
  };
  const rootNames = [...sources.map((s) => s.file), path.join(here, 'sdk.d.ts')];
  const host = ts.createIncrementalCompilerHost(options);
  const builder = ts.createIncrementalProgramForArkTs({ rootNames, options, host });
  const program = builder.getProgram();

  const origins = new Map(sources.map((s) => [path.resolve(s.file), s.origin]));
  const where = (diag) => {
    if (!diag.file) return '(global)';
    const file = path.resolve(diag.file.fileName);
    const origin = origins.get(file) ?? path.relative(repo, file);
    const { line, character } = diag.file.getLineAndCharacterOfPosition(diag.start ?? 0);
    // A Markdown example's origin names the line of its first statement.
    const [name, first] = origin.split(/:(?=\d+$)/);
    const shown = first ? `${name}:${Number(first) + line}` : `${name}:${line + 1}`;
    return `${shown}:${character + 1}`;
  };
  const typeDiagnostics = [
    ...program.getOptionsDiagnostics(),
    ...program.getGlobalDiagnostics(),
    ...program.getSyntacticDiagnostics(),
    ...program.getSemanticDiagnostics(),
  ];
  const lintDiagnostics = ts.ArkTSLinter_1_1.runArkTSLinter(builder, undefined, undefined, '1.1');
  const rules = new Set();
  const show = (diag, tag) => {
    const text = ts.flattenDiagnosticMessageText(diag.messageText, '\n');
    console.log(`${where(diag)}: ${tag}: ${text}`);
  };
  typeDiagnostics.forEach((diag) => show(diag, `TS${diag.code}`));
  lintDiagnostics.forEach((diag) => {
    const text = ts.flattenDiagnosticMessageText(diag.messageText, '\n');
    const rule = /\((arkts-[a-z0-9-]+)\)/.exec(text)?.[1] ?? `ArkTS${diag.code}`;
    rules.add(rule);
    show(diag, rule);
  });
  const count = typeDiagnostics.length + lintDiagnostics.length;
  console.log(`${sources.length} ArkTS sources, ${count} diagnostics`);
  if (expected === null) {
    process.exitCode = count === 0 ? 0 : 1;
  } else {
    const same = rules.size === expected.size && [...expected].every((rule) => rules.has(rule));
    if (!same) console.log(`expected exactly the rules ${[...expected].join(', ')}`);
    process.exitCode = same && typeDiagnostics.length === 0 ? 0 : 1;
  }
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
