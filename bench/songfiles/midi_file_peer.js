// Times the npm `midi-file` parser the way bench_loads times our load: per file, from the file
// (readFileSync, warm in the page cache) and from a buffer already in memory, in batches of at
// least 10 ms after a warm-up, the median of the batches' time per parse.
//   node midi_file_peer.js SAMPLES FILE...   prints "FILE\tSECONDS_FROM_FILE\tSECONDS_FROM_MEMORY"
// A file the parser refuses prints nothing. `midi-file` is found as node finds it (NODE_PATH).
'use strict';
const fs = require('fs');
const { parseMidi } = require('midi-file');

let sink = 0;

function medianTime(fn, samples) {
  let t0 = process.hrtime.bigint();
  fn();
  const one = Math.max(1e-7, Number(process.hrtime.bigint() - t0) / 1e9);
  const batch = Math.max(1, Math.floor(0.010 / one));
  // Warm-up long enough for the optimising compiler.
  const warmEnd = process.hrtime.bigint() + 200000000n;
  while (process.hrtime.bigint() < warmEnd) fn();
  const per = [];
  for (let s = 0; s < samples; ++s) {
    t0 = process.hrtime.bigint();
    for (let k = 0; k < batch; ++k) fn();
    per.push(Number(process.hrtime.bigint() - t0) / 1e9 / batch);
  }
  per.sort((a, b) => a - b);
  return per[Math.floor(per.length / 2)];
}

const samples = Math.max(5, parseInt(process.argv[2], 10) || 9);
for (const file of process.argv.slice(3)) {
  const bytes = fs.readFileSync(file);
  try {
    parseMidi(bytes);
  } catch (e) {
    continue;
  }
  const fromFile = medianTime(() => { sink += parseMidi(fs.readFileSync(file)).tracks.length; }, samples);
  const fromMemory = medianTime(() => { sink += parseMidi(bytes).tracks.length; }, samples);
  process.stdout.write(`${file}\t${fromFile}\t${fromMemory}\n`);
}
if (sink < 0) console.log(sink);
