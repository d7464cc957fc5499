// The site as a browser sees it: Chromium finds it installable as an app, with the manifest's
// Japanese name, and the page asks for nothing but the site's own files.
import assert from 'node:assert/strict';
import test from 'node:test';

import {Session, openBrowser, waitFor} from './support.mjs';

async function loaded(page) {
    await waitFor('the page to load its module', () => page.evaluate(() =>
        document.documentElement?.dataset.ready === 'true'), 20000);
}

test('chromium: the page is installable as an app under its Japanese name', async (t) => {
    const session = new Session();
    t.after(() => session.close());
    const site = await session.serve();
    const {page} = await openBrowser('chromium', session);
    await page.goto(site.url);
    await loaded(page);
    await waitFor('the service worker to control the page', () => page.evaluate(() =>
        Boolean(navigator.serviceWorker.controller)), 20000);
    const cdp = await page.raw.createCDPSession();
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const {url, errors, data} = await cdp.send('Page.getAppManifest');
    assert.equal(url, `${site.url}manifest.webmanifest`);
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, '正弦波発信器');
    assert.equal(manifest.lang, 'ja');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.version, process.env.QUARNEL_VERSION);
});

for (const engine of ['chromium', 'firefox']) {
    test(`${engine}: the page asks for nothing but the site's own files`, async (t) => {
        const session = new Session();
        t.after(() => session.close());
        const site = await session.serve();
        const {page} = await openBrowser(engine, session);
        const asked = [];
        page.raw.on('request', (request) => asked.push(request.url()));
        await page.goto(site.url);
        await loaded(page);
        // A play as well: nothing of the sound output may come from elsewhere either.
        await page.click('#PlayBtn');
        await waitFor('the play to end', () => page.evaluate(() => !document.getElementById('PlayBtn').disabled), 5000);
        const foreign = asked.filter((u) => !u.startsWith(site.url) && !u.startsWith('data:') && !u.startsWith('blob:'));
        assert.deepEqual(foreign, []);
        assert.ok(asked.some((u) => u.endsWith('/quarnel.wasm')), `the module was asked for: ${asked.join(' ')}`);
    });
}

// What a lock screen or a device change does to a play: the browser suspends the context. The
// page's contexts are kept where the test can reach them; nothing else of them changes.
const keepContexts = () => {
    const Original = window.AudioContext;
    window.pageContexts = [];
    window.AudioContext = class extends Original {
        constructor(options) {
            super(options);
            window.pageContexts.push(this);
        }
    };
};

for (const engine of ['chromium', 'firefox']) {
    test(`${engine}: a context suspended mid-play ends the play, and the play button comes back`, async (t) => {
        const session = new Session();
        t.after(() => session.close());
        const pulse = await session.pulse();
        const site = await session.serve();
        const {page} = await openBrowser(engine, session, {env: pulse.env});
        await page.raw.evaluateOnNewDocument(keepContexts);
        await page.goto(site.url);
        await loaded(page);
        await page.click('#PlayBtn');
        await waitFor('the play to start', () => page.evaluate(() =>
            document.getElementById('PlayBtn').disabled && window.pageContexts.some((c) => c.state === 'running')), 5000);
        const suspendedAt = Date.now();
        await page.evaluate(() => Promise.all(window.pageContexts.map((c) => c.suspend())));
        await waitFor('the play button to come back', () => page.evaluate(() => !document.getElementById('PlayBtn').disabled), 5000);
        // Well before the two seconds of the play's own timer.
        assert.ok(Date.now() - suspendedAt < 1000, `the button came back ${Date.now() - suspendedAt} ms after the suspend`);
        // The form says why the sound stopped, even where the suspension came before the output had
        // reported the start; that box is closed first. Then the next play resumes the context
        // from its click.
        await waitFor('the warning that the sound stopped', () => page.evaluate(() =>
            document.querySelector('dialog.message[open]')?.textContent.includes('音が止まりました') || false), 3000);
        await page.click('dialog.message[open] .buttons button');
        await waitFor('no dialog open', () => page.evaluate(() => !document.querySelector('dialog[open]')), 5000);
        await page.click('#PlayBtn');
        await waitFor('the next play to run', () => page.evaluate(() =>
            document.getElementById('PlayBtn').disabled && window.pageContexts.some((c) => c.state === 'running')), 5000);
    });
}

// A context that never runs (no output device, or the browser keeps the sound from the page): a
// resume that never settles, or one refused. The click ends in the failed open's box, as on the
// desktop, with the controls back, and nothing says the sound stopped.
const refuseSound = (way) => {
    const Original = window.AudioContext;
    // As the page sees a context that stays suspended: its state, its events and its resume.
    window.AudioContext = class extends Original {
        get state() {
            return 'suspended';
        }
        addEventListener(type, ...rest) {
            if (type !== 'statechange') super.addEventListener(type, ...rest);
        }
        resume() {
            return way === 'refuse' ? Promise.reject(new DOMException('no sound', 'NotAllowedError')) : new Promise(() => {});
        }
    };
};

for (const [engine, way] of [['chromium', 'never'], ['firefox', 'refuse']]) {
    test(`${engine}: a sound that never starts (${way === 'never' ? 'no answer' : 'refused'}) is a failed open`, async (t) => {
        const session = new Session();
        t.after(() => session.close());
        const pulse = await session.pulse();
        const site = await session.serve();
        const {page} = await openBrowser(engine, session, {env: pulse.env});
        await page.raw.evaluateOnNewDocument(refuseSound, way);
        await page.goto(site.url);
        await loaded(page);
        const clicked = Date.now();
        await page.click('#PlayBtn');
        const text = await waitFor('the failed open\'s box', () => page.evaluate(() =>
            document.querySelector('dialog.message[open]')?.textContent || ''), 10000);
        t.diagnostic(`the box came ${Date.now() - clicked} ms after the click`);
        assert.match(text, /音源が対応できません！/);
        assert.match(text, /このコンピューターで音が出るかを確かめてから、もう一度ボタンを押してください。/);
        assert.doesNotMatch(text, /止まりました/);
        await page.click('dialog.message[open] .buttons button');
        assert.deepEqual(await page.evaluate(() => [document.getElementById('PlayBtn').disabled,
            document.getElementById('ProgressBar1').value, document.querySelectorAll('dialog[open]').length]), [false, 0, 0]);
    });
}
