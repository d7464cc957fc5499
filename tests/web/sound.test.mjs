// The site's Web Audio output in each engine, recorded at a private PulseAudio server's null
// sink: buffers of the engine scheduled back to back arrive bit for bit across the joins and
// come back in order; a reset stops the sound at once; a context that the browser suspends
// mid-play is reported as lost.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {ENGINES, RATE, Session, alignRecording, base64ToInt16, openBrowser, waitFor} from './support.mjs';

// The buffers the stream page has made, as the engine fills them for a play.
async function streamSamples(page) {
    return base64ToInt16(await page.evaluate(() => {
        const bytes = new Uint8Array(window.stream.samples.buffer);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }));
}

async function playStream(t, page, pulse, siteUrl, query) {
    await page.goto(`${siteUrl}test/stream.html?${query}`);
    await waitFor('the stream page to load', () => page.evaluate(() => Boolean(window.stream) &&
        !document.getElementById('play').disabled), 20000);
    await pulse.startRecording();
    await page.click('#play');
    const events = await page.evaluate(() => window.stream.finished);
    await pulse.waitForSoundToEnd();
    const recording = await pulse.stopRecording();
    const played = await streamSamples(page);
    const stoppedAt = await page.evaluate(() => window.stream.stoppedAt);
    t.diagnostic(events.map((e) => `${e.event}${e.id ? ' ' + e.id : ''}${e.reason ? ' ' + e.reason : ''} at ${e.ms} ms`).join(', '));
    return {events, recording, played, stoppedAt};
}

const names = (events) => events.map((e) => e.event === 'done' ? `done ${e.id}` : e.event === 'lost' ? `lost ${e.reason}` : e.event);

// How much of the stream was heard before the sound stopped: from the recording's first sound,
// matched to the model's wave, every sample must be the stream's, and after it only silence.
function heardPrefix(recording, played, maxDroppedFrames = 4410) {
    let first = recording.findIndex((v) => v !== 0);
    if (first < 0) return {error: 'the recording is silent'};
    first -= first % 2;
    for (let k = 0; k <= maxDroppedFrames && 2 * k < played.length; ++k) {
        let n = 0;
        while (first + n < recording.length && 2 * k + n < played.length && recording[first + n] === played[2 * k + n]) ++n;
        if (n < 2 * 64) continue;  // a chance match of a few frames
        const rest = recording.subarray(first + n);
        if (rest.some((v) => v !== 0)) {
            const silent = rest.findIndex((v) => v !== 0);
            return {error: `sound that is not the stream's ${n / 2} frames after it began: ` +
                `recorded [${Array.from(recording.subarray(first + n - 4, first + n + 8))}], ` +
                `the stream [${Array.from(played.subarray(2 * k + n - 4, 2 * k + n + 8))}], ${silent / 2} silent frames before the next sound`};
        }
        return {frames: k + Math.floor(n / 2), droppedFrames: k};
    }
    return {error: 'the recording\'s first sound is not in the stream'};
}

for (const engine of ENGINES) {
    describe(engine, () => {
        let session, pulse, site, page;
        before(async () => {
            session = new Session();
            pulse = await session.pulse();
            site = await session.serve();
            ({page} = await openBrowser(engine, session, {env: pulse.env}));
        });
        after(() => session && session.close());

        // 1000 Hz is no whole number of table steps per buffer, so each buffer differs from the
        // last and a join out of step by one frame would show. Full scale reaches both ends of
        // the conversion. The third buffer is queued when the first comes back, as a play does.
        test('three buffers of 1000 Hz at full scale are heard bit for bit', async (t) => {
            const {events, recording, played} = await playStream(t, page, pulse, site.url, 'frequency=1000&amplitude=1&buffers=3');
            assert.deepEqual(names(events), ['open', 'done 1', 'done 2', 'done 3', 'close']);
            assert.equal(played.length, 3 * 88400);
            const aligned = alignRecording(recording, played);
            assert.equal(aligned.error, undefined, aligned.error);
            t.diagnostic(`${aligned.frames} frames bit for bit; the monitor missed the first ${aligned.droppedFrames}`);
            // Done comes once a buffer has played: the last one not before the stream's length.
            const lastDone = events.find((e) => e.event === 'done' && e.id === 3);
            assert.ok(lastDone.ms >= 3 * 44200 / RATE * 1000, `the last done after ${lastDone.ms} ms`);
        });

        test('a reset stops the sound at once and returns every queued buffer', async (t) => {
            const {events, recording, played, stoppedAt} = await playStream(t, page, pulse, site.url,
                'frequency=440&amplitude=0.5&buffers=2&stop=reset&after=700');
            assert.deepEqual(names(events), ['open', 'done 1', 'done 2', 'close']);
            const heard = heardPrefix(recording, played);
            assert.equal(heard.error, undefined, heard.error);
            // The first buffer starts a little after the open and would play 1.002 s; what was
            // heard ends with the reset, give or take the output's latency.
            const heardMs = heard.frames / RATE * 1000;
            t.diagnostic(`heard ${heard.frames} frames (${heardMs.toFixed(0)} ms); reset ${stoppedAt} ms after the click`);
            assert.ok(heardMs < stoppedAt + 150 && heardMs < 1002, `${heardMs.toFixed(0)} ms heard for a reset at ${stoppedAt} ms`);
        });

        // The page's own play: the form's double-buffered playback over the page's output, from
        // the start-up state (440 Hz, volume 2), stopped by its timer after two seconds.
        test('the page\'s two-second play sounds the start-up tone bit for bit', async (t) => {
            await page.goto(site.url);
            await waitFor('the page to load', () => page.evaluate(() => document.documentElement.dataset.ready === 'true'), 20000);
            await pulse.startRecording();
            await page.click('#PlayBtn');
            await waitFor('the play to end', () => page.evaluate(() => !document.getElementById('PlayBtn').disabled), 5000);
            await pulse.waitForSoundToEnd();
            const recording = await pulse.stopRecording();

            await page.goto(`${site.url}test/stream.html?frequency=440&amplitude=0.2&buffers=2`);
            await waitFor('the stream page to load', () => page.evaluate(() => Boolean(window.stream)), 20000);
            const heard = heardPrefix(recording, await streamSamples(page));
            assert.equal(heard.error, undefined, heard.error);
            const heardMs = heard.frames / RATE * 1000;
            t.diagnostic(`heard ${heard.frames} frames (${heardMs.toFixed(0)} ms) of buffers A and B`);
            // Two seconds less the start of the output, and never past the timer.
            assert.ok(heardMs > 1500 && heardMs < 2050, `${heardMs.toFixed(0)} ms heard`);
        });

        test('a context suspended by the browser mid-play is reported lost', async (t) => {
            const {events} = await playStream(t, page, pulse, site.url, 'frequency=440&amplitude=0.5&buffers=2&stop=suspend&after=500');
            assert.deepEqual(names(events), ['open', 'lost suspended', 'done 1', 'done 2', 'close']);
        });
    });
}
