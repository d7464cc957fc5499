// The service worker in each engine: after one visit the page opens with the server gone, and a
// new build of the site replaces the cached one at the next visit, leaving no old cache behind.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {ENGINES, SITE, Session, openBrowser, probe, waitFor} from './support.mjs';

const siteFiles = () => ['./', ...fs.readdirSync(SITE).filter((f) => f !== 'sw.js' && f !== 'index.html').map((f) => `./${f}`)].sort();

async function controlled(page) {
    await waitFor('the service worker to control the page', probe(page, () =>
        Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)), 20000);
}

async function ready(page) {
    await waitFor('the page to load its module', probe(page, () => {
        const play = document.getElementById('PlayBtn');
        return Boolean(play) && !play.disabled;
    }), 20000);
}

const cached = (page) => page.evaluate(async () => {
    const out = {};
    for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        out[name] = (await cache.keys()).map((r) => '.' + new URL(r.url).pathname).sort();
    }
    return out;
});

// The next version: another cache name and another page, as a rebuild gives.
function nextVersion(session) {
    const next = session.path('site-next');
    fs.cpSync(SITE, next, {recursive: true});
    const sw = fs.readFileSync(path.join(next, 'sw.js'), 'utf8');
    const oldName = sw.match(/const CACHE = '([^']+)'/)[1];
    const newName = `${oldName}-next`;
    fs.writeFileSync(path.join(next, 'sw.js'), sw.replace(oldName, newName));
    const index = fs.readFileSync(path.join(next, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(next, 'index.html'), index.replace('<html lang="ja"', '<html lang="ja" data-build="next"'));
    return {next, oldName, newName};
}

for (const engine of ENGINES) {
    test(`${engine}: after one visit the page opens offline, and a new version replaces the old cleanly`, async (t) => {
        const session = new Session();
        t.after(() => session.close());
        const {next, oldName, newName} = nextVersion(session);

        let site = await session.serve();
        const {page} = await openBrowser(engine, session);
        await page.goto(site.url);
        await ready(page);
        await controlled(page);
        assert.deepEqual(await cached(page), {[oldName]: siteFiles()}, 'every file of the site, in one cache');
        // The icons are the browser's own to fetch, for the tab and the app, as often as it
        // likes. WebKit asks its server again for a file it holds with no-cache.
        if (engine !== 'webkit') {
            const asked = site.requests.filter((p) => !/icon/.test(p));
            const twice = asked.filter((p, i) => asked.indexOf(p) !== i);
            assert.deepEqual(twice, [], `a first visit asks for each file once: ${site.requests.join(' ')}`);
        }

        await site.stop();
        await page.goto(site.url);
        await ready(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.build || 'first'), 'first');

        site = await session.serve(next, site.port);
        await page.goto(site.url);
        await waitFor('the new version to take over', probe(page, () => document.documentElement?.dataset.build === 'next'), 20000);
        await ready(page);
        await waitFor('the old cache to go', async () => Object.keys(await cached(page)).length === 1, 10000);
        assert.deepEqual(await cached(page), {[newName]: siteFiles()});

        await site.stop();
        await page.goto(site.url);
        await ready(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.build), 'next');
    });
}

// An update that arrives while the class works with the page waits for the next visit: a reload
// would stop a play and reset the tone mid-lesson. Chromium's Navigation API sees a reload the
// moment it is asked for.
test('chromium: a new version does not reload a page that has been used', async (t) => {
    const session = new Session();
    t.after(() => session.close());
    const {next} = nextVersion(session);

    let site = await session.serve();
    const {page} = await openBrowser('chromium', session);
    await page.goto(site.url);
    await ready(page);
    await controlled(page);
    await site.stop();

    let release;
    const held = new Promise((resolve) => { release = resolve; });
    site = await session.serve(next, site.port, {hold: (p) => (p === '/sw.js' ? held : null)});
    await page.goto(site.url);
    await ready(page);
    await page.click('#Button2');
    await page.evaluate(() => {
        navigation.addEventListener('navigate', () => { window.reloading = true; });
        // After the page's own listener, which would have asked for the reload by now.
        navigator.serviceWorker.addEventListener('controllerchange', () => { window.tookOver = {reloading: Boolean(window.reloading)}; });
    });
    release();
    const seen = await waitFor('the new version to take over', probe(page, () => window.tookOver), 20000);
    assert.deepEqual(seen, {reloading: false}, 'the page stays as the user left it');
});
