// Loads of the page, for bench/measure-web: from the start of the navigation to the frame in
// which the view shows the trace, against an empty page's first frame in the same browser.
// Cold: each load in a fresh browser context (no cache, no service worker). Warm: in a context
// that has loaded the page once, its service worker in control. Both are timed the same way: two
// animation frames after the view is drawn (the start image has loaded, or the module has marked
// <html data-ready>), or after the empty page's DOMContentLoaded. The sites given are loaded in
// turn with the empty page, so a slow moment of the machine falls on all of them.
// Usage: node bench/web_load.mjs [runs] [site folder...]   (default: build/web/site)
import path from 'node:path';

import {ROOT, Session, openBrowser} from '../tests/web/support.mjs';

const RUNS = Number(process.argv[2] || 9);
const SITES = process.argv.length > 3 ? process.argv.slice(3) : [path.join(ROOT, 'build/web/site')];
const ENGINE_NAMES = (process.env.QUARNEL_WEB_ENGINES || 'chromium firefox').split(' ').filter(Boolean);

// Runs in each document before its own scripts: the times of its steps, from the navigation.
const preload = () => {
    const steps = {};
    window.loadSteps = steps;
    const at = (name) => {
        if (!(name in steps)) steps[name] = performance.now();
    };
    for (const name of ['compile', 'compileStreaming', 'instantiate', 'instantiateStreaming']) {
        const original = WebAssembly[name];
        WebAssembly[name] = function (...args) {
            at('wasmStart');
            return original.apply(this, args).then((result) => {
                at('wasmEnd');
                return result;
            });
        };
    }
    window.drawnAt = new Promise((resolve) => {
        const frame = () => {
            at('shown');
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
        };
        if (location.pathname.endsWith('/empty.html')) {
            addEventListener('DOMContentLoaded', frame);
            return;
        }
        let done = false;
        const once = () => {
            if (!done) frame();
            done = true;
        };
        // A node's load event does not reach the window.
        document.addEventListener('load', (event) => {
            if (event.target instanceof HTMLImageElement && event.target.classList.contains('start')) {
                at('startImage');
                once();
            }
        }, true);
        addEventListener('DOMContentLoaded', () => at('domContentLoaded'));
        new MutationObserver(() => {
            if (!('window' in steps) && document.getElementById('PaintBox1')) at('window');
            if (document.documentElement.dataset.ready === 'true') {
                at('ready');
                once();
            }
        }).observe(document, {attributes: true, childList: true, subtree: true});
    });
};

async function load(context, url) {
    const tab = await context.newPage();
    await tab.evaluateOnNewDocument(preload);
    await tab.goto(url, {waitUntil: 'load'});
    const drawn = await tab.evaluate(() => window.drawnAt);
    // The module's own take-over comes later than the start image: wait for it too.
    const steps = await tab.evaluate(async () => {
        while (!document.documentElement.dataset.ready && !location.pathname.endsWith('/empty.html')) {
            await new Promise((r) => setTimeout(r, 5));
        }
        const nav = performance.getEntriesByType('navigation')[0];
        const wasm = performance.getEntriesByType('resource').find((r) => r.name.endsWith('/quarnel.wasm'));
        return {...window.loadSteps, html: nav.responseEnd, wasmFetched: wasm ? wasm.responseEnd : undefined,
            controlled: Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)};
    });
    await tab.close();
    return {drawn, ...steps};
}

// A context whose service worker has taken the page and cached every file.
async function warmContext(browser, url) {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    await tab.goto(url, {waitUntil: 'load'});
    await tab.evaluate(async () => {
        await navigator.serviceWorker.ready;
        while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 20));
    });
    await tab.close();
    return context;
}

const median = (xs) => {
    const v = xs.filter((x) => x !== undefined).sort((a, b) => a - b);
    return v.length ? v[(v.length - 1) >> 1] : NaN;
};
const fmt = (x) => Number.isFinite(x) ? x.toFixed(0).padStart(5) : '    -';

const session = new Session();
try {
    const servers = [];
    for (const site of SITES) servers.push(await session.serve(site));
    const emptyUrl = `${servers[0].url}test/empty.html`;
    console.log(`load before: ${(await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').trim()}`);
    for (const engine of ENGINE_NAMES) {
        const {page} = await openBrowser(engine, session);
        for (const mode of ['cold', 'warm']) {
            const results = SITES.map(() => []);
            const empty = [];
            const contexts = mode === 'warm'
                ? await Promise.all(servers.map((s) => warmContext(page.browser, s.url))) : null;
            const emptyContext = mode === 'warm' ? await page.browser.createBrowserContext() : null;
            for (let run = 0; run < RUNS; ++run) {
                for (let i = 0; i < SITES.length; ++i) {
                    const context = contexts ? contexts[i] : await page.browser.createBrowserContext();
                    const r = await load(context, servers[i].url);
                    if (mode === 'warm' && !r.controlled) throw new Error(`${SITES[i]}: the warm load was not the service worker's`);
                    results[i].push(r);
                    if (!contexts) await context.close();
                }
                const context = emptyContext || await page.browser.createBrowserContext();
                empty.push((await load(context, emptyUrl)).drawn);
                if (!emptyContext) await context.close();
            }
            for (const c of contexts || []) await c.close();
            if (emptyContext) await emptyContext.close();
            const e = median(empty);
            console.log(`${engine} ${mode}, medians of ${RUNS} interleaved loads, ms from the navigation; empty page ${e.toFixed(0)} ms`);
            console.log('  html  window   dcl wasm-fetched wasm-start wasm-end start-image ready  drawn  ratio  (range of drawn)  site');
            for (let i = 0; i < SITES.length; ++i) {
                const m = (k) => median(results[i].map((r) => r[k]));
                const drawn = results[i].map((r) => r.drawn);
                console.log(`  ${fmt(m('html'))} ${fmt(m('window'))} ${fmt(m('domContentLoaded'))} ${fmt(m('wasmFetched'))}        ` +
                    `${fmt(m('wasmStart'))}    ${fmt(m('wasmEnd'))}       ${fmt(m('startImage'))} ${fmt(m('ready'))} ${fmt(m('drawn'))}  ` +
                    `${(m('drawn') / e).toFixed(2)}  (${Math.min(...drawn).toFixed(0)} – ${Math.max(...drawn).toFixed(0)})  ${SITES[i]}`);
            }
        }
        await page.close();
    }
    console.log(`load after: ${(await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').trim()}`);
} finally {
    await session.close();
}
