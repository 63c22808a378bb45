#!/usr/bin/env node
// Converts the compressed o200k_base ranks of the npm package `tiktoken` (encoders/o200k_base.json)
// into the standard `.tiktoken` ranks file: one line per token, "<base64 of its bytes> <rank>",
// sorted by rank. Checks the ranks on the way and prints "<bytes> <sha256>" of the result.
//
// usage: node convert-o200k.js <o200k_base.json> <output file>
'use strict';
const fs = require('fs');
const crypto = require('crypto');

function fail(message) {
  process.stderr.write(`convert-o200k: ${message}\n`);
  process.exit(1);
}

if (process.argv.length !== 4) fail('usage: convert-o200k.js <o200k_base.json> <output file>');
const [input, output] = process.argv.slice(2);

let doc;
try {
  doc = JSON.parse(fs.readFileSync(input, 'utf8'));
} catch (e) {
  fail(`cannot read ${input}: ${e.message}`);
}
if (typeof doc.bpe_ranks !== 'string') fail(`${input} has no "bpe_ranks" string`);

// Each line of bpe_ranks is "<label> <first rank> <b64> <b64> ...": token i of the line has rank
// first + i.
const tokens = [];
for (const line of doc.bpe_ranks.split('\n')) {
  if (line === '') continue;
  const fields = line.split(' ');
  if (fields.length < 3) fail(`malformed ranks line starting "${line.slice(0, 40)}"`);
  const first = Number(fields[1]);
  if (!Number.isSafeInteger(first) || first < 0) fail(`bad first rank "${fields[1]}"`);
  for (let i = 2; i < fields.length; i++) {
    const b64 = fields[i];
    const bytes = Buffer.from(b64, 'base64');
    if (bytes.length === 0 || bytes.toString('base64') !== b64) fail(`non-canonical base64 "${b64}"`);
    tokens.push({rank: first + i - 2, b64, bytes});
  }
}

tokens.sort((a, b) => a.rank - b.rank);
const seen = new Set();
let singles = 0;
tokens.forEach((t, i) => {
  if (t.rank !== i) fail(`ranks are not contiguous at ${i} (found ${t.rank})`);
  const key = t.bytes.toString('latin1');
  if (seen.has(key)) fail(`duplicate token bytes at rank ${t.rank}`);
  seen.add(key);
  if (t.bytes.length === 1) singles++;
});
if (singles !== 256) fail(`expected all 256 single bytes as tokens, found ${singles}`);
for (const [text, id] of Object.entries(doc.special_tokens || {})) {
  if (!(id >= tokens.length)) fail(`special token ${text} (${id}) lies inside the ranks`);
}

const out = Buffer.from(tokens.map((t) => `${t.b64} ${t.rank}\n`).join(''), 'latin1');
fs.writeFileSync(output, out);
const digest = crypto.createHash('sha256').update(out).digest('hex');
process.stdout.write(`${out.length} ${digest}\n`);
