// The site's Web Audio output in each engine: buffers of the engine scheduled back to back reach
// a private PulseAudio server's null sink bit for bit, across the joins, and come back in order.
import assert from 'node:assert/strict';
import test from 'node:test';

import {ENGINES, Session, alignRecording, base64ToInt16, openBrowser, waitFor} from './support.mjs';

// 1000 Hz is no whole number of table steps per buffer, so each buffer differs from the last and
// a join out of step by one frame would show.
const CASES = [{frequency: 1000, amplitude: 1, buffers: 3}];

for (const engine of ENGINES) {
    for (const c of CASES) {
        test(`${engine}: ${c.buffers} buffers of ${c.frequency} Hz at amplitude ${c.amplitude} are heard bit for bit`, async (t) => {
            const session = new Session();
            t.after(() => session.close());
            const pulse = await session.pulse();
            const site = await session.serve();
            const {page} = await openBrowser(engine, session, {env: pulse.env});
            await page.goto(`${site.url}test/stream.html?frequency=${c.frequency}&amplitude=${c.amplitude}&buffers=${c.buffers}`);
            await waitFor('the stream page to load', () => page.evaluate(() => Boolean(window.stream) &&
                !document.getElementById('play').disabled), 20000);

            await pulse.startRecording();
            await page.click('#play');
            const events = await page.evaluate(() => window.stream.finished);
            await pulse.waitForSoundToEnd();
            const recording = await pulse.stopRecording();

            const names = events.map((e) => e.event === 'done' ? `done ${e.id}` : e.event);
            const expected = ['open', ...Array.from({length: c.buffers}, (_, i) => `done ${i + 1}`), 'close'];
            assert.deepEqual(names, expected, 'the notifications, in order');

            const played = base64ToInt16(await page.evaluate(() => {
                const bytes = new Uint8Array(window.stream.samples.buffer);
                let text = '';
                for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
                return btoa(text);
            }));
            assert.equal(played.length, c.buffers * 88400);
            const aligned = alignRecording(recording, played);
            assert.equal(aligned.error, undefined, aligned.error);
            t.diagnostic(`${aligned.frames} frames bit for bit; the monitor missed the first ${aligned.droppedFrames}`);
        });
    }
}
