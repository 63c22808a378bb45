#!/usr/bin/env node
// Reference counts from the npm package tiktoken (WASM build): prints "<file>\t<token count>"
// for each file, like token_count_files, counting special-token texts as ordinary text and
// decoding invalid UTF-8 with U+FFFD. With --json FILE, counts the cases of a case table
// instead and prints the table with their "count" fields filled in.
//
// The package is looked up in $TIKTOKEN_DIR, else in the cache that
// scripts/install.d/tokenizer-ranks.sh fills.
'use strict';
const fs = require('fs');
const path = require('path');

const {enc, decoder} = require('./reference_encoder');
const args = process.argv.slice(2);

if (args[0] === '--json') {
  const cases = JSON.parse(fs.readFileSync(args[1], 'utf8'));
  for (const c of cases) c.count = enc.encode_ordinary(c.text.repeat(c.repeat || 1)).length;
  process.stdout.write(JSON.stringify(cases, null, 1) + '\n');
} else {
  for (const file of args) {
    const text = decoder.decode(fs.readFileSync(file));
    process.stdout.write(`${file}\t${enc.encode_ordinary(text).length}\n`);
  }
}
enc.free();
