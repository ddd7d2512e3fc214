// The page's worker: the engine (wgs84rd-engine.js, or its one-file form
// put before this script) converts the chosen file here, off the page's
// thread. The file comes in blocks that the page reads ahead, and the
// output goes into Blobs as it comes, so that neither the input nor the
// output is ever whole in the worker's memory.
'use strict';

if (typeof createEngine === 'undefined') importScripts('wgs84rd-engine.js');

// The output's Blobs (one a write) are joined into one every this many
// bytes, which keeps the list of parts short; the browser may keep their
// bytes out of the page's memory.
const kPartBytes = 16 << 20;

const reader = new FileReaderSync();
let engine = null;
let input = null;
let pending = [];
let pendingBytes = 0;
let parts = [];
let output = null;

function flushPending() {
  if (pending.length > 0) parts.push(new Blob(pending));
  pending = [];
  pendingBytes = 0;
}

// The file's next bytes come from the page, which reads ahead (the page's
// thread is idle meanwhile) and hands over each block it has read; the
// engine waits for one only when it has converted all before it.
const kChunkBytes = 16 << 20;
const kChunksAhead = 2;
let asked = 0;       // the file's bytes asked of the page so far
let taken = 0;       // ... taken by the engine
let chunk = null;    // the bytes at `taken`, not yet taken
const arrived = new Map();  // offset -> {bytes} or {failed}
let waiting = null;  // the engine's wait for the chunk at `taken`

function askAhead() {
  while (asked < input.size && asked - taken < kChunksAhead * kChunkBytes) {
    const size = Math.min(kChunkBytes, input.size - asked);
    postMessage({type: 'read', offset: asked, size});
    asked += size;
  }
}

function chunkAt(offset) {
  const got = arrived.get(offset);
  if (got !== undefined) {
    arrived.delete(offset);
    return Promise.resolve(got);
  }
  return new Promise((resolve) => { waiting = {offset, resolve}; });
}

function received(data) {
  const got = data.failed ? {failed: true} : {bytes: new Uint8Array(data.buffer)};
  if (waiting !== null && waiting.offset === data.offset) {
    const resolve = waiting.resolve;
    waiting = null;
    resolve(got);
  } else {
    arrived.set(data.offset, got);
  }
}

const calls = {
  async pageRead(into, size) {
    if (chunk === null || chunk.length === 0) {
      if (taken >= input.size) return 0;
      const got = await chunkAt(taken);
      if (got.failed) return -1;  // the file was changed or removed since it was chosen
      chunk = got.bytes;
    }
    const count = Math.min(size, chunk.length);
    engine.HEAPU8.set(chunk.subarray(0, count), into);
    chunk = chunk.subarray(count);
    taken += count;
    askAhead();
    return count;
  },
  pageWrite(data, size) {
    // A Blob takes its own copy of the bytes at once, so a view of the
    // engine's memory does, without a copy of our own first.
    try {
      pending.push(new Blob([engine.HEAPU8.subarray(data, data + size)]));
    } catch (error) {
      return false;
    }
    pendingBytes += size;
    if (pendingBytes >= kPartBytes) flushPending();
    return true;
  },
  pageCommit() {
    flushPending();
    output = parts;
    parts = [];
    return true;
  },
  pageAbandon() {
    pending = [];
    pendingBytes = 0;
    parts = [];
  },
  pageProgress(bytes) {
    postMessage({type: 'progress', bytes, total: input.size});
  },
};

const kMimeTypes = {
  plain: 'text/plain',
  csv: 'text/csv',
  geojson: 'application/geo+json',
  gpx: 'text/csv',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
};

// The start of the file for the hints, and its end (a ZIP's directory,
// which names every entry of a workbook).
const kHintBytes = 64 * 1024;

function hint(file) {
  const start = new Uint8Array(reader.readAsArrayBuffer(file.slice(0, kHintBytes)));
  const end = file.size > kHintBytes
      ? new Uint8Array(reader.readAsArrayBuffer(file.slice(Math.max(kHintBytes, file.size - kHintBytes))))
      : new Uint8Array(0);
  const at = engine._malloc(start.length + end.length + 1);
  engine.HEAPU8.set(start, at);
  engine.HEAPU8.set(end, at + start.length);
  const found = JSON.parse(engine.UTF8ToString(engine.ccall(
      'wgs84rd_page_hint', 'number', ['number', 'number', 'number', 'number', 'string'],
      [at, start.length, at + start.length, end.length, file.name])));
  engine._free(at);
  return found;
}

async function run(message) {
  const data = message.data;
  if (data.type === 'hint') {
    let found;
    try {
      found = hint(data.file);
    } catch (error) {
      found = {format: 'plain', settings: '', sentence: '', error: 'Error reading file: ' + data.file.name};
    }
    postMessage({type: 'hint', id: data.id, found});
  } else if (data.type === 'requests') {
    // What this worker has fetched (the engine's script and wasm), for the
    // page's own account of its requests.
    postMessage({type: 'requests', names: performance.getEntriesByType('resource').map((entry) => entry.name)});
  } else if (data.type === 'convert') {
    input = data.file;
    asked = taken = 0;
    chunk = null;
    arrived.clear();
    output = null;
    askAhead();
    const started = performance.now();
    const result = JSON.parse(engine.UTF8ToString(await engine.ccall(
        'wgs84rd_page_convert', 'number', ['string', 'string'], [data.settings, data.file.name], {async: true})));
    // How long the conversion took here and the most memory the engine
    // had (its memory only grows), for make bench.
    result.milliseconds = performance.now() - started;
    result.memoryBytes = engine.HEAPU8.length;
    const blob = result.ok ? new Blob(output, {type: kMimeTypes[data.format] || 'text/plain'}) : null;
    output = null;
    input = null;
    postMessage({type: 'done', result, blob});
  }
}

createEngine(calls).then((ready) => {
  engine = ready;
  const options = JSON.parse(engine.UTF8ToString(engine._wgs84rd_page_options()));
  // The file's blocks go to the waiting conversion at once; everything
  // else waits for the conversion before it, since the engine may be in
  // the middle of one (wound off its stack while it waits for a block).
  let before = Promise.resolve();
  onmessage = (message) => {
    if (message.data.type === 'chunk') received(message.data);
    else before = before.then(() => run(message));
  };
  postMessage({type: 'ready', options});
}, (error) => {
  postMessage({type: 'failed', sentence: 'The converter could not start in this browser: ' + error});
});
