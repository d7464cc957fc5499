// Plays buffers of the engine back to back through the site's sound output, from the click on
// #play, two queued at a time as a play does, and keeps what happened for the test in
// window.stream. With ?stop=reset the page
// resets the output after ?after ms, as a stopped play does, and closes it on the last done;
// with ?stop=suspend something else suspends the context then, as a lock screen does.
import {WebAudioOutput} from '/audio-output.js';
import createToneStreams from '/test/tone_streams.js';

const BUFFER_SAMPLES = 88400;
const tones = await createToneStreams();
const params = new URLSearchParams(location.search);
const frequency = Number(params.get('frequency') || 1000);
const amplitude = Number(params.get('amplitude') || 1);
const count = Number(params.get('buffers') || 3);
const stop = params.get('stop') || '';
const after = Number(params.get('after') || 0);

const at = tones._malloc(count * BUFFER_SAMPLES * 2);
tones._ToneStream(frequency, amplitude, count, at);
const samples = tones.HEAP16.slice(at >> 1, (at >> 1) + count * BUFFER_SAMPLES);
tones._free(at);

const stream = {events: [], samples};
window.stream = stream;
let finish;
stream.finished = new Promise((resolve) => { finish = resolve; });

let done = 0;
const write = (handle, b) => output.write(handle, b, samples.subarray((b - 1) * BUFFER_SAMPLES, b * BUFFER_SAMPLES));
const output = new WebAudioOutput((event, handle, id, reason) => {
    stream.events.push({event, id, reason, ms: Math.round(performance.now() - stream.clickedAt)});
    if (event === 'open') {
        // Two up front, then one at each done, as a play keeps two buffers queued.
        for (let b = 1; b <= Math.min(2, count); ++b) write(handle, b);
        if (stop) {
            setTimeout(() => {
                stream.stoppedAt = Math.round(performance.now() - stream.clickedAt);
                if (stop === 'reset') output.reset(handle);
                else output.context.suspend();
            }, after);
        }
    } else if (event === 'done' && ++done === count) {
        output.close(handle);
    } else if (event === 'done' && !stop && done + 2 <= count) {
        write(handle, done + 2);
    } else if (event === 'lost') {
        // As the playback answers a lost device.
        output.reset(handle);
    } else if (event === 'close') {
        finish(stream.events);
    }
});

document.getElementById('play').addEventListener('click', () => {
    stream.clickedAt = performance.now();
    if (!output.open()) finish([{event: 'refused'}]);
});
document.getElementById('play').disabled = false;
