// Cold loads of the page, for bench/measure-web: from the start of the navigation to the frame
// after the window is complete (the page marks <html data-ready>), against an empty page's
// first frame in the same browser, each in a fresh browser context (no cache, no service
// worker). Both are timed the same way: two animation frames after the mark, or after the
// empty page's DOMContentLoaded. Chromium and Firefox (puppeteer-core).
import {Session, openBrowser} from '../tests/web/support.mjs';

const RUNS = Number(process.argv[2] || 9);
const preload = () => {
    window.drawnAt = new Promise((resolve) => {
        const frame = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
        if (location.pathname.endsWith('/empty.html')) {
            addEventListener('DOMContentLoaded', frame);
            return;
        }
        new MutationObserver((changes, observer) => {
            if (document.documentElement.dataset.ready === 'true') {
                observer.disconnect();
                frame();
            }
        }).observe(document, {attributes: true, subtree: true, attributeFilter: ['data-ready']});
    });
};

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const session = new Session();
try {
    const site = await session.serve();
    for (const engine of ['chromium', 'firefox']) {
        const {page} = await openBrowser(engine, session);
        const times = {page: [], empty: []};
        for (let run = 0; run < RUNS; ++run) {
            for (const [what, url] of [['page', site.url], ['empty', `${site.url}test/empty.html`]]) {
                const context = await page.browser.createBrowserContext();
                const tab = await context.newPage();
                await tab.evaluateOnNewDocument(preload);
                await tab.goto(url, {waitUntil: 'load'});
                times[what].push(await tab.evaluate(() => window.drawnAt));
                await context.close();
            }
        }
        const p = median(times.page);
        const e = median(times.empty);
        console.log(`${engine.padEnd(8)} cold load to the drawn window: median ${p.toFixed(0)} ms (${Math.min(...times.page).toFixed(0)} – ` +
            `${Math.max(...times.page).toFixed(0)}); empty page ${e.toFixed(0)} ms; ratio ${(p / e).toFixed(1)}, ${RUNS} runs each`);
        await page.close();
    }
} finally {
    await session.close();
}
