// The reference o200k_base encoder (npm tiktoken, as installed by the ranks set-up script) and a
// UTF-8 decoder that keeps a BOM, shared by the comparison and count scripts.
'use strict';
const os = require('os');
const path = require('path');

const cacheRoot = process.env.QSA_NPM_CACHE_DIR ||
    path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'quarrix-semantic-agent');
const moduleDir = process.env.TIKTOKEN_DIR ||
    path.join(cacheRoot, 'npm-tiktoken', 'node_modules', 'tiktoken');
const {get_encoding} = require(moduleDir);

module.exports = {
  enc: get_encoding('o200k_base'),
  decoder: new TextDecoder('utf-8', {ignoreBOM: true}),
};
