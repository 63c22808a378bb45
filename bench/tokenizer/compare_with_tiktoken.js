#!/usr/bin/env node
// Side-by-side token counting of the same files by token_count_files (ours) and by the npm
// package tiktoken (its WASM build, the reference): checks that every count is equal and
// prints the throughput of both, per file and over all files.
//
// usage: compare_with_tiktoken.js [--bin PATH] [--seconds S] FILE...
//   --bin      the token_count_files program (default: build/ci/bench/tokenizer/token_count_files)
//   --seconds  least time spent measuring each side per row (default 1)
// Exit status 1 when a count differs. The package is found like tiktoken_counts.js finds it.
'use strict';
const fs = require('fs');
const path = require('path');
const {spawnSync} = require('child_process');

const root = path.resolve(__dirname, '..', '..');
let bin = path.join(root, 'build', 'ci', 'bench', 'tokenizer', 'token_count_files');
let seconds = 1;
const files = [];
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--bin') bin = args[++i];
  else if (args[i] === '--seconds') seconds = Number(args[++i]);
  else files.push(args[i]);
}
if (files.length === 0) {
  process.stderr.write('usage: compare_with_tiktoken.js [--bin PATH] [--seconds S] FILE...\n');
  process.exit(2);
}

const {enc, decoder} = require('./reference_encoder');

// Reference: repeated encodings until `seconds` have passed; MB/s over the text's UTF-8 bytes.
function reference(texts, bytes) {
  const counts = texts.map((t) => enc.encode_ordinary(t).length);  // also warms up
  let rounds = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    for (const t of texts) enc.encode_ordinary(t);
    rounds++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < seconds);
  return {counts, mbps: (bytes * rounds) / 1e6 / elapsed};
}

// Ours: the files repeated on one command line, so the program's own timing covers enough work.
function ours(names, bytes) {
  const once = spawnSync(bin, names, {encoding: 'utf8'});
  if (once.status !== 0) throw new Error(`${bin} failed: ${once.stderr}`);
  const counts = once.stdout.trim().split('\n').map((line) => Number(line.split('\t').pop()));
  const parse = (stderr) => {
    const m = /(\d+) bytes in ([\d.]+) s/.exec(stderr);
    return {bytes: Number(m[1]), seconds: Number(m[2])};
  };
  const first = parse(once.stderr);
  const repeat = Math.max(1, Math.min(20000, Math.ceil(seconds / Math.max(first.seconds, 1e-6))));
  const many = spawnSync(bin, Array(repeat).fill(names).flat(), {encoding: 'utf8', maxBuffer: 1 << 30});
  if (many.status !== 0) throw new Error(`${bin} failed: ${many.stderr}`);
  const timed = parse(many.stderr);
  return {counts, mbps: timed.bytes / 1e6 / timed.seconds};
}

let mismatch = false;
const rows = [];
const measure = (label, names) => {
  const raw = names.map((f) => fs.readFileSync(f));
  const bytes = raw.reduce((sum, b) => sum + b.length, 0);
  const texts = raw.map((b) => decoder.decode(b));
  const ref = reference(texts, bytes);
  const own = ours(names, bytes);
  names.forEach((name, i) => {
    if (ref.counts[i] !== own.counts[i]) {
      mismatch = true;
      process.stderr.write(`MISMATCH ${name}: tiktoken ${ref.counts[i]}, ours ${own.counts[i]}\n`);
    }
  });
  rows.push([label, bytes, ref.counts.reduce((a, b) => a + b, 0), ref.mbps, own.mbps]);
};
for (const f of files) measure(path.basename(f), [f]);
if (files.length > 1) measure('(all files)', files);
enc.free();

const pad = (s, n) => String(s).padStart(n);
console.log(`${'text'.padEnd(28)}${pad('bytes', 10)}${pad('tokens', 10)}` +
            `${pad('tiktoken MB/s', 15)}${pad('ours MB/s', 12)}${pad('ratio', 9)}`);
for (const [label, bytes, tokens, ref, own] of rows) {
  console.log(`${label.padEnd(28)}${pad(bytes, 10)}${pad(tokens, 10)}` +
              `${pad(ref.toFixed(2), 15)}${pad(own.toFixed(2), 12)}${pad((own / ref).toFixed(1) + 'x', 9)}`);
}
console.log(mismatch ? 'counts: MISMATCH (see above)' : 'counts: all equal');
process.exit(mismatch ? 1 : 0);
