// The refill's time in each browser engine's wasm, for bench/measure-web: the median of seven
// runs of 25 refills (browsers coarsen their clock to a millisecond).
import {ENGINES, Session, openBrowser, waitFor} from '../tests/web/support.mjs';

const session = new Session();
try {
    const site = await session.serve();
    for (const engine of ENGINES) {
        const {page} = await openBrowser(engine, session);
        await page.goto(`${site.url}test/refill.html`);
        await waitFor('the refill page', () => page.evaluate(() => typeof window.refillTime === 'function'), 20000);
        await page.evaluate(() => window.refillTime(1000, 25));  // warm-up: the engines compile wasm in tiers
        const ms = [];
        for (let run = 0; run < 7; ++run) ms.push(await page.evaluate(() => window.refillTime(1000, 25)));
        ms.sort((x, y) => x - y);
        console.log(`${engine.padEnd(8)} refill at 1000 Hz: median ${ms[3].toFixed(2)} ms (runs from ${ms[0].toFixed(2)} to ${ms[6].toFixed(2)} ms), ${(ms[3] / 1002.27 * 100).toFixed(2)} % of the 1.00227 s a buffer plays`);
        await page.close();
    }
} finally {
    await session.close();
}
