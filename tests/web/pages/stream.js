// Plays buffers of the engine back to back through the site's sound output, from the click on
// #play, and keeps what happened for the test: window.stream.
import {WebAudioOutput} from '/audio-output.js';
import createToneStreams from '/test/tone_streams.js';

const BUFFER_SAMPLES = 88400;
const tones = await createToneStreams();
const params = new URLSearchParams(location.search);
const frequency = Number(params.get('frequency') || 1000);
const amplitude = Number(params.get('amplitude') || 1);
const count = Number(params.get('buffers') || 3);

const at = tones._malloc(count * BUFFER_SAMPLES * 2);
tones._ToneStream(frequency, amplitude, count, at);
const samples = tones.HEAP16.slice(at >> 1, (at >> 1) + count * BUFFER_SAMPLES);
tones._free(at);

const stream = {events: [], samples, finished: null};
window.stream = stream;
let finish;
stream.finished = new Promise((resolve) => { finish = resolve; });

const output = new WebAudioOutput((event, handle, id, reason) => {
    stream.events.push({event, handle, id, reason, time: performance.now()});
    if (event === 'open') {
        for (let b = 0; b < count; ++b) output.write(handle, b + 1, samples.subarray(b * BUFFER_SAMPLES, (b + 1) * BUFFER_SAMPLES));
    } else if (event === 'done' && id === count) {
        output.close(handle);
    } else if (event === 'close' || event === 'lost') {
        finish(stream.events);
    }
});

document.getElementById('play').addEventListener('click', () => {
    stream.handle = output.open();
    if (!stream.handle) finish([{event: 'refused'}]);
});
document.getElementById('play').disabled = false;
