// The service worker in each engine: after one visit the page opens with the server gone, and a
// new build of the site replaces the cached one at the next visit, leaving no old cache behind.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {ENGINES, SITE, Session, openBrowser, probe, waitFor} from './support.mjs';

const siteFiles = () => ['./', ...fs.readdirSync(SITE).filter((f) => f !== 'sw.js').map((f) => `./${f}`)].sort();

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

for (const engine of ENGINES) {
    test(`${engine}: after one visit the page opens offline, and a new version replaces the old cleanly`, async (t) => {
        const session = new Session();
        t.after(() => session.close());
        // The next version: another cache name and another page, as a rebuild gives.
        const next = session.path('site-next');
        fs.cpSync(SITE, next, {recursive: true});
        const sw = fs.readFileSync(path.join(next, 'sw.js'), 'utf8');
        const oldName = sw.match(/const CACHE = '([^']+)'/)[1];
        const newName = `${oldName}-next`;
        fs.writeFileSync(path.join(next, 'sw.js'), sw.replace(oldName, newName));
        const index = fs.readFileSync(path.join(next, 'index.html'), 'utf8');
        fs.writeFileSync(path.join(next, 'index.html'), index.replace('<html lang="ja">', '<html lang="ja" data-build="next">'));

        let site = await session.serve();
        const {page} = await openBrowser(engine, session);
        await page.goto(site.url);
        await ready(page);
        await controlled(page);
        assert.deepEqual(await cached(page), {[oldName]: siteFiles()}, 'every file of the site, in one cache');

        await site.stop();
        await page.goto(site.url);
        await ready(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.build || 'first'), 'first');

        site = await session.serve(next, site.port);
        await page.goto(site.url);
        await waitFor('the new version to take over', probe(page, () => document.documentElement.dataset.build === 'next'), 20000);
        await ready(page);
        await waitFor('the old cache to go', async () => Object.keys(await cached(page)).length === 1, 10000);
        assert.deepEqual(await cached(page), {[newName]: siteFiles()});

        await site.stop();
        await page.goto(site.url);
        await ready(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.build), 'next');
    });
}
