// The save helpers in each engine: a download arrives under its name with every byte intact;
// where the page writes through a file handle (Chromium), a write replaces the file and a
// refused one leaves the old file whole and says why.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {ENGINES, Session, openBrowser, waitFor} from './support.mjs';

const LENGTH = 88506;
const expected = Buffer.alloc(LENGTH);
for (let i = 0; i < LENGTH; ++i) expected[i] = (i * 7 + (i >> 8)) & 0xFF;

async function openSavePage(engine, session, name) {
    const site = await session.serve();
    const {page} = await openBrowser(engine, session);
    await page.goto(`${site.url}test/save.html?name=${encodeURIComponent(name)}`);
    await waitFor('the save page to load', () => page.evaluate(() => Boolean(window.saveTest)), 20000);
    return page;
}

for (const engine of ENGINES) {
    test(`${engine}: a download arrives under the proposed name, byte for byte`, async (t) => {
        const session = new Session();
        t.after(() => session.close());
        const name = '1000Hz.wav';
        const page = await openSavePage(engine, session, name);
        await page.click('#download');
        const file = path.join(page.downloads, name);
        // Browsers write to a partial file and rename it when the download is complete.
        await waitFor(`${file} with ${LENGTH} bytes`, () => fs.existsSync(file) && fs.statSync(file).size === LENGTH, 20000);
        assert.ok(fs.readFileSync(file).equals(expected), 'the downloaded bytes');
        assert.deepEqual(fs.readdirSync(page.downloads), [name], 'nothing else in the download folder');
    });
}

test('chromium: a write through a file handle replaces the file; a refused one leaves it whole', async (t) => {
    const session = new Session();
    t.after(() => session.close());
    const page = await openSavePage('chromium', session, '440Hz.wav');

    const replaced = await page.evaluate(() => window.saveTest.overwrite('replaced.wav', false));
    assert.equal(replaced.before, '');
    assert.equal(replaced.reason, '');
    assert.ok(Buffer.from(replaced.after).equals(expected), 'the new bytes');

    const refused = await page.evaluate(() => window.saveTest.overwrite('refused.wav', true));
    assert.equal(refused.before, '');
    assert.match(refused.reason, /^「refused\.wav」の書き込みに失敗しました（.+）。もう一度保存するか、別の場所に保存してください。$/);
    assert.deepEqual(refused.after, [1, 2, 3, 4, 5], 'the old file, whole');
});
