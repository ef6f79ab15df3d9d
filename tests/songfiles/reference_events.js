// Prints the events of a Standard MIDI File as the npm package midi-file reads them, one per line.
const fs = require('fs');
const { parseMidi } = require(process.argv[2] + '/node_modules/midi-file');
const midi = parseMidi(fs.readFileSync(process.argv[3]));
const status = { noteOff: 0x80, noteOn: 0x90, noteAftertouch: 0xa0, controller: 0xb0, programChange: 0xc0,
                 channelAftertouch: 0xd0, pitchBend: 0xe0 };
const hex = (s) => Buffer.from(s, 'latin1').toString('hex');
console.log(`header ${midi.header.format} ${midi.header.numTracks} ${midi.header.ticksPerBeat}`);
midi.tracks.forEach((track, n) => {
  console.log(`track ${n}`);
  let at = 0;
  for (const e of track) {
    at += e.deltaTime;
    if (e.type in status) {
      let s = status[e.type] | e.channel;
      if (e.byte9) s = 0x90 | e.channel;
      let d1, d2 = -1;
      switch (e.type) {
        case 'noteOff': case 'noteOn': d1 = e.noteNumber; d2 = e.velocity; break;
        case 'noteAftertouch': d1 = e.noteNumber; d2 = e.amount; break;
        case 'controller': d1 = e.controllerType; d2 = e.value; break;
        case 'programChange': d1 = e.programNumber; break;
        case 'channelAftertouch': d1 = e.amount; break;
        case 'pitchBend': d1 = (e.value + 0x2000) & 0x7f; d2 = (e.value + 0x2000) >> 7; break;
      }
      console.log(`event ${at} ${s} ${d1} ${d2}`);
    } else if (e.type === 'setTempo') console.log(`tempo ${at} ${e.microsecondsPerBeat}`);
    else if (e.type === 'timeSignature') console.log(`meter ${at} ${e.numerator}`);
    else if (e.type === 'trackName') console.log(`name ${at} ${hex(e.text)}`);
    else if (e.type === 'channelPrefix') console.log(`prefix ${at} ${e.channel}`);
    else if (e.type === 'endOfTrack') console.log(`end ${at}`);
  }
});
