// The page in each engine against the native form, driven by real clicks and input events: the
// canvas holds the native view's pixels in several states, the two-second play is heard at a
// private PulseAudio server bit for bit across the buffer join, the save downloads the native
// bytes under the proposed name, and after the server has stopped the page opens again, draws
// and works. Chromium runs without its save picker here; the picker has its own test.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {ENGINES, Session, openBrowser, probe, waitFor} from './support.mjs';
import {apply, expectedShown, heardPrefix, openPage, pixelDifference, replay, shown, viewPixels, waitForPage} from './window.mjs';

// 440 Hz to 1000 Hz: every click refills buffer A from where the last refill left the phase.
const TO_1000_HZ = ['Button2', 'Button7', 'Button7', 'Button7', 'Button7', 'Button8', 'Button8', 'Button8', 'Button8'];
const BUFFER_FRAMES = 44200;

// Each state adds its steps to the ones before, in one page.
const STATES = [
    {name: 'the start: 440 Hz, volume 2, 1 x', steps: []},
    {name: '1000 Hz', steps: TO_1000_HZ},
    {name: 'full volume', steps: ['LeftVolBar=10']},
    {name: 'zoom 4 x', steps: ['Button13']},
    {name: 'zoom 1/4 x', steps: ['Button11']},
    {name: 'zoom 1 x again', steps: ['Button12']},
];

for (const engine of ENGINES) {
    describe(engine, () => {
        let session, pulse, site, page;
        const steps = [];
        before(async () => {
            session = new Session();
            pulse = await session.pulse();
            site = await session.serve();
            ({page} = await openBrowser(engine, session, {env: pulse.env}));
            // The download path, as where the browser has no save picker.
            if (engine === 'chromium') await page.raw.evaluateOnNewDocument(() => { delete window.showSaveFilePicker; });
            await openPage(page, site.url);
        });
        after(() => session && session.close());

        async function expectForm(t, what) {
            const native = replay(session, steps);
            assert.deepEqual(await shown(page), expectedShown(native), `what the controls show: ${what}`);
            const difference = pixelDifference(await viewPixels(page), native.view);
            assert.equal(difference, '', `the view's pixels: ${what}`);
            return native;
        }

        test('the canvas shows the native view\'s pixels, state by state', async (t) => {
            for (const state of STATES) {
                await apply(page, state.steps);
                steps.push(...state.steps);
                await expectForm(t, state.name);
            }
        });

        test('the two-second play at 1000 Hz and full volume is heard bit for bit across the buffer join', async (t) => {
            await pulse.startRecording();
            await apply(page, ['PlayBtn']);
            steps.push('PlayBtn');
            await pulse.waitForSoundToEnd();
            const recording = await pulse.stopRecording();
            const native = replay(session, steps);
            assert.equal(native.played.length, 3 * 2 * BUFFER_FRAMES, 'buffers A, B and the refilled A');
            const heard = heardPrefix(recording, native.played);
            assert.equal(heard.error, undefined, heard.error);
            t.diagnostic(`${heard.frames} frames heard bit for bit; the monitor missed the first ${heard.droppedFrames}`);
            assert.ok(heard.frames > BUFFER_FRAMES + 4410, `${heard.frames} frames heard: the stream did not cross the join`);
            // What the replay plays: the timer ends the play before buffer B has played out.
            assert.ok(heard.frames < 2 * BUFFER_FRAMES, `${heard.frames} frames heard: buffer B played out before the timer`);
            // The next refill starts where the play left the phase: once buffer A came back, and
            // the timer ended the play before buffer B did.
            await apply(page, ['Button13']);
            steps.push('Button13');
            await expectForm(t, 'zoom 4 x after the play');
        });

        test('Wave 保存 downloads the native bytes under the proposed name', async () => {
            await apply(page, ['WaveS1']);
            steps.push('WaveS1');
            const native = replay(session, steps);
            assert.equal(native.saved, '1000Hz.wav');
            const file = path.join(page.downloads, native.saved);
            // Browsers write to a partial file and rename it when the download is complete.
            await waitFor(`${file} with ${native.wave.length} bytes`, () => fs.existsSync(file) &&
                fs.statSync(file).size === native.wave.length, 20000);
            assert.ok(fs.readFileSync(file).equals(native.wave), 'the downloaded bytes are the native save\'s');
            assert.deepEqual(fs.readdirSync(page.downloads), [native.saved], 'nothing else downloaded');
            assert.equal(await page.evaluate(() => document.querySelector('dialog[open]')?.textContent ?? ''), '',
                'no message box');
        });

        test('with the server stopped the page opens again, draws and works', async (t) => {
            await waitFor('the service worker to control the page', probe(page, () =>
                Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)), 20000);
            await site.stop();
            await page.goto(site.url);
            await waitForPage(page, 'the page to open offline');
            steps.length = 0;
            await expectForm(t, 'offline, at the start');
            await apply(page, ['Button2']);
            steps.push('Button2');
            await expectForm(t, 'offline, after a click on the thousands\' +');
        });
    });
}
