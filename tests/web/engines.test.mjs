// The page in each engine against the native form, driven by real clicks and input events: the
// canvas holds the native view's pixels in several states, the save downloads the native bytes
// under the proposed name, and after the server has stopped the page opens again, draws and
// works. Chromium runs without its save picker here; the picker has its own test.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {ENGINES, SITE, Session, TO_1000_HZ, openBrowser, probe, waitFor} from './support.mjs';
import {Script, apply, decodePng, openPage, pixelDifference, testUrl, viewPixels, waitForPage} from './window.mjs';

const WAVE_BYTES = 88506;

// Each state adds its steps to the ones before, in one page.
const STATES = [
    {name: 'the start: 440 Hz, volume 2, 1 x', steps: []},
    // Every click refills buffer A from where the last refill left the phase.
    {name: '1000 Hz', steps: TO_1000_HZ},
    {name: 'full volume', steps: ['LeftVolBar=10']},
    {name: 'zoom 4 x', steps: ['Button13']},
    {name: 'zoom 1/4 x', steps: ['Button11']},
    {name: 'zoom 1 x again', steps: ['Button12']},
];

for (const engine of ENGINES) {
    describe(engine, () => {
        let session, pulse, site, page, script;
        before(async () => {
            session = new Session();
            pulse = await session.pulse();
            // A null sink that nobody records renders far ahead, and a play's first buffer would
            // not come back before its timer ends it, as it does on a real device.
            await pulse.startRecording();
            site = await session.serve();
            ({page} = await openBrowser(engine, session, {env: pulse.env}));
            // The download path, as where the browser has no save picker.
            if (engine === 'chromium') await page.raw.evaluateOnNewDocument(() => { delete window.showSaveFilePicker; });
            await openPage(page, site.url);
            script = new Script(session);
        });
        after(() => session && session.close());

        test('the view\'s start image written into the page is what the module then paints', async () => {
            const html = fs.readFileSync(path.join(SITE, 'index.html'), 'utf8');
            const png = /<img class="start"[^>]* src="data:image\/png;base64,([^"]+)"/.exec(html);
            assert.ok(png, 'the page has the start image');
            const start = decodePng(Buffer.from(png[1], 'base64'));
            assert.equal(pixelDifference(await viewPixels(page), Buffer.from(start.rgba)), '');
            assert.equal(await page.evaluate(() => document.querySelector('img.start')), null, 'the start image is gone');
        });

        if (engine !== 'webkit') test('before the module, the page looks as it will and takes no click', async () => {
            // The module held back: the page shows what the build wrote into it.
            let release;
            const held = new Promise((resolve) => { release = resolve; });
            const slow = await session.serve(undefined, 0, {hold: (p) => p.endsWith('/quarnel.wasm') ? held : null});
            const shot = async () => decodePng(Buffer.from(await page.raw.screenshot({clip: {x: 0, y: 0, width: 640, height: 420}})));
            try {
                await page.raw.setViewport({width: 800, height: 600});
                await page.raw.mouse.move(700, 500);
                await page.goto(testUrl(slow.url));
                await waitFor('the start image', probe(page, () => document.querySelector('img.start')?.complete), 20000);
                const before = await shot();
                const box = await page.evaluate(() => {
                    const r = document.getElementById('PlayBtn').getBoundingClientRect();
                    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
                });
                await page.mouseClick(box.x, box.y);
                await page.press('q');
                assert.equal(await page.evaluate(() => document.documentElement.dataset.ready), undefined, 'the module was held');
                release();
                await waitForPage(page);
                // Away from the controls, so that no hover shows.
                await page.raw.mouse.move(700, 500);
                const after = await shot();
                assert.deepEqual([after.width, after.height], [before.width, before.height]);
                const differ = before.rgba.findIndex((v, i) => v !== after.rgba[i]);
                assert.equal(differ, -1, `the first pixel that changed is at (${(differ >> 2) % before.width}, ${Math.floor((differ >> 2) / before.width)})`);
                const state = await page.evaluate(() => ({playing: globalThis.quarnel.form.playing(), frequency: globalThis.quarnel.form.frequency()}));
                assert.deepEqual(state, {playing: false, frequency: 440}, 'the click and the key before the module did nothing');
            } finally {
                release();
                await slow.stop();
                await openPage(page, site.url);
            }
        });

        test('the canvas shows the native view\'s pixels, state by state', async () => {
            for (const state of STATES) {
                await apply(page, state.steps);
                script.add(...state.steps);
                await script.expectForm(page, state.name);
            }
        });

        // How a play sounds, and the view after it, are the behaviour suite's (behaviour.test.mjs).
        test('Wave 保存 downloads the native bytes under the proposed name', async () => {
            await apply(page, ['PlayBtn', 'WaveS1']);
            script.add('PlayBtn', 'WaveS1');
            const name = '1000Hz.wav';
            const file = path.join(page.downloads, name);
            // Browsers write to a partial file and rename it when the download is complete.
            await waitFor(`${file} with ${WAVE_BYTES} bytes`, () => fs.existsSync(file) && fs.statSync(file).size === WAVE_BYTES, 20000);
            const bytes = fs.readFileSync(file);
            const native = await script.expect((n) => bytes.equals(n.wave) ? '' : 'the downloaded bytes are not the native save\'s');
            assert.equal(native.saved, name, 'the proposed name');
            assert.deepEqual(fs.readdirSync(page.downloads), [name], 'nothing else downloaded');
            assert.equal(await page.evaluate(() => document.querySelector('dialog[open]')?.textContent ?? ''), '',
                'no message box');
            assert.equal(await page.evaluate(() => document.getElementById('note').textContent),
                'WAVE ファイルをダウンロードしました。ブラウザのダウンロード フォルダにあります。');
            // The form has heard that the file is stored: its keys act again.
            await page.evaluate(() => dispatchEvent(new KeyboardEvent('keydown', {key: 'q', bubbles: true})));
            script.add('Button1');
            await script.expectForm(page, 'q after the download');
        });

        test('with the server stopped the page opens again, draws and works', async () => {
            await waitFor('the service worker to control the page', probe(page, () =>
                Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)), 20000);
            await site.stop();
            // A mark on the old document, so that only the new one counts as opened.
            await page.evaluate(() => { window.quarnelOldDocument = true; });
            await page.goto(testUrl(site.url));
            await waitFor('a new document to open offline', probe(page, () =>
                !window.quarnelOldDocument && document.documentElement?.dataset.ready === 'true'), 30000);
            script.clear();
            await script.expectForm(page, 'offline, at the start');
            await apply(page, ['Button2']);
            script.add('Button2');
            await script.expectForm(page, 'offline, after a click on the thousands\' +');
        });
    });
}
