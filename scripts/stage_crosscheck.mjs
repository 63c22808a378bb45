// The official Node driver's side of the stage-upload cross-check (scripts/ci.d/stage-upload.sh).
//   node stage_crosscheck.mjs put SQL
//     Runs SQL (a PUT) with snowflake-sdk against the stand-in (STAGE_ACCESS_URL, STAGE_ACCOUNT,
//     STAGE_USER, STAGE_PASSWORD) and prints the result rows as JSON.
//   node stage_crosscheck.mjs verify KIND MASTER_KEY SOURCE DIR TARGET
//     Reads the objects that landed (DIR: the store stand-in's dump, or the local stage directory),
//     decrypts each with Node's own crypto, gunzips it, and checks that every upload of TARGET
//     gives the SOURCE file's bytes, carries a digest of what was stored before encryption, and
//     that all uploads carry the same metadata keys.
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [mode, ...args] = process.argv.slice(2);

function fail(message) {
  console.error(`stage cross-check: ${message}`);
  process.exit(1);
}

async function put(sql) {
  const require = createRequire(path.join(process.env.SNOWFLAKE_SDK_DIR, 'package.json'));
  const snowflake = require('snowflake-sdk');
  snowflake.configure({ logLevel: 'ERROR' });
  const connection = snowflake.createConnection({
    accessUrl: process.env.STAGE_ACCESS_URL,
    account: process.env.STAGE_ACCOUNT,
    username: process.env.STAGE_USER,
    password: process.env.STAGE_PASSWORD,
  });
  await new Promise((resolve, reject) =>
    connection.connect((err) => (err ? reject(err) : resolve())),
  );
  const rows = await new Promise((resolve, reject) =>
    connection.execute({
      sqlText: sql,
      complete: (err, _statement, result) => (err ? reject(err) : resolve(result)),
    }),
  );
  await new Promise((resolve) => connection.destroy(() => resolve()));
  console.log(JSON.stringify(rows));
}

function unwrap(kind, masterKey, body, metadata) {
  let key;
  let iv;
  if (kind === 'S3') {
    key = metadata['x-amz-key'];
    iv = metadata['x-amz-iv'];
  } else {
    const data = JSON.parse(metadata['encryptiondata']);
    key = data.WrappedContentKey.EncryptedKey;
    iv = data.ContentEncryptionIV;
  }
  if (!key || !iv) fail(`no encryption metadata in ${JSON.stringify(metadata)}`);
  const master = Buffer.from(masterKey, 'base64');
  const keyDecipher = crypto.createDecipheriv(`aes-${master.length * 8}-ecb`, master, null);
  const fileKey = Buffer.concat([keyDecipher.update(Buffer.from(key, 'base64')), keyDecipher.final()]);
  const decipher = crypto.createDecipheriv(
    `aes-${fileKey.length * 8}-cbc`,
    fileKey,
    Buffer.from(iv, 'base64'),
  );
  return Buffer.concat([decipher.update(body), decipher.final()]);
}

// Metadata names as each client writes them: the Node driver's S3 metadata keys are the literal
// SFC_DIGEST and HTTP_HEADER_CONTENT_TYPE where the other drivers write sfc-digest.
function normalised(kind, metadata) {
  const out = {};
  for (const [name, value] of Object.entries(metadata)) {
    const key = kind === 'S3' ? name.replaceAll('_', '-') : name;
    if (key !== 'http-header-content-type') out[key] = value;
  }
  return out;
}

function verify(kind, masterKey, source, dir, target) {
  const expected = fs.readFileSync(source);
  const uploads = [];
  if (kind === 'LOCAL_FS') {
    for (const entry of fs.readdirSync(dir, { recursive: true })) {
      if (path.basename(entry) === target) {
        uploads.push({ path: entry, body: fs.readFileSync(path.join(dir, entry)), metadata: null });
      }
    }
  } else {
    for (const entry of fs.readdirSync(dir)) {
      if (!entry.endsWith('.json')) continue;
      const meta = JSON.parse(fs.readFileSync(path.join(dir, entry), 'utf8'));
      if (path.basename(meta.path) !== target) continue;
      const body = fs.readFileSync(path.join(dir, entry.replace(/\.json$/, '.bin')));
      uploads.push({ path: meta.path, body, metadata: meta.metadata });
    }
  }
  if (uploads.length !== 2) fail(`${kind}: expected 2 uploads of ${target}, found ${uploads.length}`);
  let keys = null;
  for (const upload of uploads) {
    let stored = upload.body;
    if (upload.metadata) {
      const metadata = normalised(kind, upload.metadata);
      stored = unwrap(kind, masterKey, upload.body, metadata);
      const digest = metadata['sfc-digest'] ?? metadata['sfcdigest'];
      const actual = crypto.createHash('sha256').update(stored).digest('base64');
      if (digest !== actual) fail(`${kind}: ${upload.path}: digest ${digest} is not ${actual}`);
      const names = Object.keys(metadata).sort().join(',');
      if (keys !== null && names !== keys) fail(`${kind}: metadata keys ${names} differ from ${keys}`);
      keys = names;
    }
    const plain = zlib.gunzipSync(stored);
    if (!plain.equals(expected)) fail(`${kind}: ${upload.path} does not decrypt to the source`);
  }
  console.error(`stage cross-check: ${kind}: both uploads decrypt to the source (metadata ${keys})`);
}

if (mode === 'put') {
  put(args[0]).catch((err) => fail(err.stack ?? String(err)));
} else if (mode === 'verify') {
  verify(...args);
} else {
  fail('usage: stage_crosscheck.mjs put SQL | verify KIND MASTER_KEY SOURCE DIR TARGET');
}
