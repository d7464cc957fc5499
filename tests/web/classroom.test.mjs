// The page on the class's own devices: a tablet or a phone (Chromium's touch emulation), a link
// that opens the class at a tone (Chromium and Firefox), the home-screen app's save through the
// share sheet (stand-ins that behave as Safari's share sheet does), and a page that says so
// in Japanese when its module cannot load.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {SITE, Session, TO_1000_HZ, openBrowser, probe, waitFor} from './support.mjs';
import {Script, apply, digits, openPage, playEnded, testUrl} from './window.mjs';

let session, site, chromium;
before(async () => {
    session = new Session();
    site = await session.serve();
    ({page: chromium} = await openBrowser('chromium', session));
});
after(() => session && session.close());

const rect = (page, selector) => page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
}, selector);

describe('touch screens', () => {
    const SCREENS = [
        {name: 'a phone 390 px wide', viewport: {width: 390, height: 844, deviceScaleFactor: 3}},
        {name: 'a tablet on its side', viewport: {width: 1180, height: 820, deviceScaleFactor: 2}},
        {name: 'a tablet upright', viewport: {width: 820, height: 1180, deviceScaleFactor: 2}},
    ];
    async function expectFitted(viewport) {
        const frame = await rect(chromium, '#window');
        const toolbar = await rect(chromium, '#fit');
        const menu = await rect(chromium, '#MainMenu1');
        assert.ok(frame.left >= -0.5 && frame.right <= viewport.width + 0.5 && frame.top >= 0 && frame.bottom <= viewport.height + 0.5,
            `the whole window on screen: ${JSON.stringify(frame)}`);
        assert.ok(Math.abs(frame.left - (viewport.width - frame.right)) < 1 || frame.right - frame.left > viewport.width - 1,
            `centred across: ${JSON.stringify(frame)}`);
        assert.ok(toolbar.bottom <= menu.top + 0.5, `画面に合わせる clear of the menu bar: ${JSON.stringify({toolbar, menu})}`);
        assert.deepEqual(await chromium.evaluate(() => [scrollX, scrollY, document.documentElement.scrollWidth <= innerWidth]),
            [0, 0, true], 'nothing to scroll');
    }
    for (const {name, viewport} of SCREENS) {
        test(`${name}: the window opens fitted, centred, whole, below the toolbar`, async () => {
            await chromium.raw.setViewport({...viewport, isMobile: true, hasTouch: true});
            await openPage(chromium, site.url);
            assert.equal(await chromium.evaluate(() => document.getElementById('fit').getAttribute('aria-pressed')), 'true');
            await expectFitted(viewport);
        });
    }

    test('a tablet turned upright fits the window again', async () => {
        await chromium.raw.setViewport({...SCREENS[1].viewport, isMobile: true, hasTouch: true});
        await openPage(chromium, site.url);
        await chromium.raw.setViewport({...SCREENS[2].viewport, isMobile: true, hasTouch: true});
        // The page refits at its resize event, which may come after setViewport has returned. Its
        // innerWidth is no measure meanwhile: zoomed out to the unfitted window, it is 1021 px,
        // which the window's old right edge (1020.6) passes.
        await waitFor('the window to fit the upright screen', () => chromium.evaluate((width) => innerWidth < innerHeight &&
            document.getElementById('window').getBoundingClientRect().right <= width + 0.5, SCREENS[2].viewport.width), 5000).catch(() => {});
        await expectFitted(SCREENS[2].viewport);
    });

    test('controls take no double-tap zoom, a tap acts as a click, and 画面に合わせる turns fitting off', async () => {
        await chromium.raw.setViewport({width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
        await openPage(chromium, site.url);
        const actions = await chromium.evaluate(() => ['PlayBtn', 'Button2', 'LeftVolBar', 'FileF1', 'WaveS1', 'fit']
            .map((n) => getComputedStyle(document.getElementById(n)).touchAction));
        assert.deepEqual(new Set(actions), new Set(['manipulation']));
        const script = new Script(session);
        const tap = async (name) => {
            const r = await rect(chromium, `#${name}`);
            await chromium.raw.touchscreen.tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        };
        for (const name of ['Button2', 'Button8', 'Button13']) {
            await tap(name);
            script.add(name);
            await script.expectForm(chromium, `a tap on ${name}`);
        }
        await tap('PlayBtn');
        await waitFor('a tapped play to start', probe(chromium, () => globalThis.quarnel.form.playing()), 5000);
        await tap('fit');
        assert.deepEqual(await chromium.evaluate(() => [document.getElementById('fit').getAttribute('aria-pressed'),
            document.getElementById('window').style.transform]), ['false', '']);
        // The name dialog is at the window's scale again: 1.
        await playEnded(chromium);
        await apply(chromium, ['WaveS1']);
        await waitFor('the name dialog', probe(chromium, () => Boolean(document.querySelector('dialog.file-name[open]'))), 5000);
        const dialogScale = await chromium.evaluate(() => {
            const d = document.querySelector('dialog.file-name[open]');
            return d.getBoundingClientRect().width / d.offsetWidth;  // offsetWidth is rounded
        });
        assert.ok(Math.abs(dialogScale - 1) < 0.01, `the name dialog at a scale of ${dialogScale}, not 1`);
        await chromium.raw.keyboard.press('Escape');
    });

    after(() => chromium.raw.setViewport({width: 800, height: 700, deviceScaleFactor: 1, isMobile: false, hasTouch: false}));
});

test('chromium: 編集\'s hidden entry stays hidden when the menu opens', async () => {
    await openPage(chromium, site.url);
    await chromium.click('#Edit1');
    assert.deepEqual(await chromium.evaluate(() => {
        const entry = document.getElementById('N3');
        return [entry.closest('[role=menu]').hidden, entry.getClientRects().length];
    }), [false, 0]);
});

// On an iPad's keyboard Option is Alt, and Option+F types "ƒ": the key's place opens the menu.
test('chromium: Option+F as an iPad\'s keyboard sends it opens the file menu', async () => {
    await openPage(chromium, site.url);
    const open = await chromium.evaluate(() => {
        document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'ƒ', code: 'KeyF', altKey: true, bubbles: true}));
        return !document.querySelector('#FileF1 + [role=menu]').hidden && document.activeElement.id;
    });
    assert.equal(open, 'WaveS1', 'the menu open, its first entry focused');
});

// What the page shows of the tone: the frequency, the digits and the volume slider.
const tone = (page) => page.evaluate((digitLabels) => ({
    frequency: document.querySelector('#GroupBox1 > .value').textContent,
    digits: digitLabels.map((n) => document.getElementById(n).textContent).join(''),
    volume: document.getElementById('LeftVolBar').value,
    amplitude: globalThis.quarnel.form.amplitude(),
}), digits().labels);

const LINKS = [
    {query: '?f=1000&v=5', frequency: '1000 Hz', digits: '01000', volume: '5', amplitude: 0.5},
    {query: '?f=5&v=20', frequency: '35 Hz', digits: '00035', volume: '10', amplitude: 1},
    {query: '?f=30000&v=-1', frequency: '20000 Hz', digits: '20000', volume: '0', amplitude: 0},
    {query: '?f=12.5&v=x', frequency: '440 Hz', digits: '00440', volume: '2', amplitude: 0.2},
    {query: '?f=1e3&v=', frequency: '440 Hz', digits: '00440', volume: '2', amplitude: 0.2},
    // Beyond what a 32-bit int holds: 2^32 + 1000 must not wrap round to 1000 Hz.
    {query: '?f=4294968296&v=3', frequency: '20000 Hz', digits: '20000', volume: '3', amplitude: 0.3},
    {query: '?f=-4294966296', frequency: '35 Hz', digits: '00035', volume: '2', amplitude: 0.2},
];

for (const engine of ['chromium', 'firefox']) {
    test(`${engine}: a link opens the page at its tone, and the address follows the controls`, async () => {
        const page = engine === 'chromium' ? chromium : (await openBrowser(engine, session)).page;
        for (const {query, ...want} of LINKS) {
            await openPage(page, `${site.url}${query}`);
            assert.deepEqual(await tone(page), want, query);
        }
        await openPage(page, site.url);
        assert.equal(await page.evaluate(() => location.search), '?test', 'without a query the address stays');
        const length = await page.evaluate(() => history.length);
        await apply(page, ['Button2', 'LeftVolBar=7']);
        const link = await page.evaluate(() => [location.search, history.length]);
        assert.deepEqual(link, ['?test=&f=1440&v=7', length], 'the address holds the tone, with no new history entry');
        await page.goto(`${site.url}${link[0]}`);
        await waitFor('the linked page', probe(page, () => document.documentElement?.dataset.ready === 'true'), 20000);
        assert.deepEqual(await tone(page), {frequency: '1440 Hz', digits: '01440', volume: '7', amplitude: 0.7});
    });
}

test('chromium: offline, a link still opens the page at its tone, under either address', async () => {
    const own = await session.serve();
    await openPage(chromium, own.url);
    await waitFor('the service worker to control the page', probe(chromium, () => Boolean(navigator.serviceWorker.controller)), 20000);
    await own.stop();
    await openPage(chromium, `${own.url}?f=2000&v=3`);
    assert.deepEqual(await tone(chromium), {frequency: '2000 Hz', digits: '02000', volume: '3', amplitude: 0.3});
    // The page's other address, as a link or a bookmark may give it.
    await openPage(chromium, `${own.url}index.html?f=3000&v=4`);
    assert.deepEqual(await tone(chromium), {frequency: '3000 Hz', digits: '03000', volume: '4', amplitude: 0.4});
});

// The home-screen app: no picker, no download, and a share sheet that behaves as the browser's:
// share() needs the user's activation and consumes it, and the user may cancel.
function standInShareSheet() {
    delete window.showSaveFilePicker;
    Object.defineProperty(navigator, 'standalone', {value: true});
    // refuse: 'tone', the sheet cannot take the tone's file (Safari refuses some types and
    // sizes), though it takes an empty one; 'all', it takes no file at all.
    window.sheet = {shared: [], plan: [], refuse: ''};
    navigator.canShare = (data) => Array.isArray(data?.files) && data.files.every((f) => f instanceof File) &&
        window.sheet.refuse !== 'all' && !(window.sheet.refuse === 'tone' && data.files.some((f) => f.size > 0));
    navigator.share = async (data) => {
        const plan = window.sheet.plan.shift() || {};
        if (plan.expired || !navigator.userActivation.isActive) {
            throw new DOMException('Must be handling a user gesture to perform a share request.', 'NotAllowedError');
        }
        if (plan.cancel) throw new DOMException('Share canceled', 'AbortError');
        for (const f of data.files) {
            const bytes = new Uint8Array(await f.arrayBuffer());
            let s = '';
            for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            window.sheet.shared.push({name: f.name, type: f.type, data: btoa(s)});
        }
    };
}

test('chromium: the home-screen app saves through the share sheet', async () => {
    const raw = await chromium.browser.newPage();
    await raw.evaluateOnNewDocument(standInShareSheet);
    const tab = {raw, evaluate: (fn, ...args) => raw.evaluate(fn, ...args), click: (s) => raw.click(s), goto: (u) => raw.goto(u)};
    try {
        await openPage(tab, `${site.url}?f=1000&v=10`);
        const script = new Script(session);
        script.add(...TO_1000_HZ, 'LeftVolBar=10', 'PlayBtn');
        await apply(tab, ['PlayBtn']);
        const message = () => tab.evaluate(() => document.querySelector('dialog.message[open]:not(.file-name) p')?.textContent ?? null);
        const save = async (plan) => {
            await tab.evaluate((p) => window.sheet.plan.push(p), plan);
            await apply(tab, ['WaveS1']);
            await waitFor('the name dialog', probe(tab, () => Boolean(document.querySelector('dialog.file-name[open]'))), 5000);
            await tab.click('dialog.file-name button[value=ok]');
            await waitFor('the share to end', probe(tab, () => !globalThis.quarnel.form.dialogOpen() ||
                Boolean(document.querySelector('dialog.message[open]:not(.file-name)'))), 10000);
        };
        await save({});
        const [shared] = await tab.evaluate(() => window.sheet.shared);
        assert.deepEqual([shared.name, shared.type], ['1000Hz.wav', 'audio/wav']);
        script.add('WaveS1');
        await script.expect((n) => Buffer.from(shared.data, 'base64').equals(n.wave) ? '' : 'the shared bytes are not the native save\'s');
        assert.equal(await message(), null);

        await save({cancel: true});
        assert.equal(await message(), null, 'a cancelled share says nothing');

        await save({expired: true});
        assert.equal(await message(), 'ファイルを保存できませんでした。\n1000Hz.wav\nもう一度「Wave 保存」を押してください。');
        assert.equal(await tab.evaluate(() => document.getElementById('note').hidden), true, 'no download note');
        const closeBox = async () => {
            await tab.click('dialog.message[open]:not(.file-name) button');
            await waitFor('the box to close', probe(tab, () => !globalThis.quarnel.form.dialogOpen()), 5000);
        };
        await closeBox();

        // A file the sheet says it cannot take is not handed to it, and the box says so.
        await tab.evaluate(() => { window.sheet.refuse = 'tone'; });
        await save({});
        assert.equal(await message(), 'ファイルを保存できませんでした。\n1000Hz.wav\n「1000Hz.wav」の書き込みに失敗しました。もう一度保存するか、別の場所に保存してください。');
        assert.equal(await tab.evaluate(() => window.sheet.shared.length), 1, 'nothing more shared');
        await closeBox();

        // A sheet that takes no file: the save is a download, with no name asked.
        await tab.evaluate(() => { window.sheet.refuse = 'all'; });
        await apply(tab, ['WaveS1']);
        await waitFor('the download note', probe(tab, () => !document.getElementById('note').hidden), 5000);
        assert.deepEqual(await tab.evaluate(() => [Boolean(document.querySelector('dialog[open]')), window.sheet.shared.length]),
            [false, 1], 'no dialog, nothing shared');
    } finally {
        await raw.close();
    }
});

test('chromium: a module that cannot load leaves a Japanese message, not a blank page', async () => {
    for (const missing of ['quarnel.wasm', 'quarnel.js', 'menu.js']) {
        const copy = session.path(`site-without-${missing}`);
        fs.cpSync(SITE, copy, {recursive: true});
        fs.rmSync(path.join(copy, missing));
        const broken = await session.serve(copy);
        await chromium.goto(broken.url);
        await waitFor(`the message without ${missing}`, probe(chromium, () => {
            const failed = document.getElementById('failed');
            return failed && !failed.hidden && failed.getClientRects().length > 0 ? failed.textContent : '';
        }), 20000);
        await broken.stop();
    }
});
