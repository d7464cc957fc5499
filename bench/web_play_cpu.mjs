// The CPU of all the browser's processes while the page plays, against two floors, for
// bench/measure-web: a page that plays one OscillatorNode with the same latencyHint ('playback')
// and rate, and the same page with a native <progress> of the progress bar's size and maximum
// whose value moves by one step every 100 ms, as the page's bar does: the least a page can do
// that shows the same moving bar. Each round plays the page's timed play (タイマー発信) at 11 s and
// then the two floors, each in a fresh document, into a private PulseAudio null sink; the CPU
// time of every thread of the browser's process tree (/proc/*/task/*/schedstat) is summed over
// the same window of each play. Chromium and Firefox.
// Usage: node bench/web_play_cpu.mjs [rounds] [site folder...]   (default: build/web/site)
import fs from 'node:fs';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import {ROOT, Session, openBrowser, waitFor} from '../tests/web/support.mjs';

const ROUNDS = Number(process.argv[2] || 5);
const SITES = process.argv.length > 3 ? process.argv.slice(3) : [path.join(ROOT, 'build/web/site')];
const ENGINE_NAMES = (process.env.QUARNEL_WEB_ENGINES || 'chromium firefox').split(' ').filter(Boolean);
// The window measured, from a second after the play's click: the context has started.
const SETTLE_MS = 1000;
const WINDOW_MS = 8000;
// QUARNEL_BENCH_THREADS=1: also the busiest threads of each window, by process and thread name.
const SHOW_THREADS = Boolean(process.env.QUARNEL_BENCH_THREADS);

// bar: null, or the bar's {width, height, max} in CSS pixels and steps.
const oscillatorPage = (bar) => {
    const button = document.createElement('button');
    button.id = 'play';
    button.textContent = 'play';
    let progress = null;
    if (bar) {
        progress = document.createElement('progress');
        progress.max = bar.max;
        progress.value = 0;
        progress.style.cssText = `display: block; box-sizing: border-box; margin: 0; width: ${bar.width}px; height: ${bar.height}px;`;
    }
    button.addEventListener('click', () => {
        const context = new AudioContext({sampleRate: 44100, latencyHint: 'playback'});
        const oscillator = new OscillatorNode(context, {frequency: 440});
        const gain = new GainNode(context, {gain: 0.2});
        oscillator.connect(gain).connect(context.destination);
        oscillator.start();
        const timer = progress ? setInterval(() => { progress.value = Math.min(progress.value + 1, progress.max); }, 100) : 0;
        window.stopPlay = () => {
            clearInterval(timer);
            return context.close();
        };
    });
    document.body.append(button);
    if (progress) document.body.append(progress);
};

// Every process under pid, and pid.
function tree(pid) {
    const parents = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            parents.set(Number(entry), Number(fields[1]));
        } catch (error) {
            // Gone already.
        }
    }
    const out = new Set([pid]);
    for (let grew = true; grew;) {
        grew = false;
        for (const [p, parent] of parents) {
            if (!out.has(p) && out.has(parent)) {
                out.add(p);
                grew = true;
            }
        }
    }
    return [...out];
}

// Nanoseconds on a CPU of every thread of the tree, by thread.
function cpuByThread(pid) {
    const out = new Map();
    for (const p of tree(pid)) {
        let tasks = [];
        try {
            tasks = fs.readdirSync(`/proc/${p}/task`);
        } catch (error) {
            continue;
        }
        for (const t of tasks) {
            try {
                out.set(`${p}/${t}`, Number(fs.readFileSync(`/proc/${p}/task/${t}/schedstat`, 'utf8').split(' ')[0]));
            } catch (error) {
                // Gone already.
            }
        }
    }
    return out;
}

// The CPU of the window as a share of one core, counting the threads there at both ends and
// those that started within it.
async function measure(pid) {
    const before = cpuByThread(pid);
    const start = process.hrtime.bigint();
    await sleep(WINDOW_MS);
    const after = cpuByThread(pid);
    const elapsed = Number(process.hrtime.bigint() - start);
    let used = 0;
    const byName = new Map();
    for (const [t, ns] of after) {
        const d = ns - (before.get(t) || 0);
        used += d;
        if (SHOW_THREADS) {
            let name = t;
            try {
                const [p, task] = t.split('/');
                name = `${fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim()}/${fs.readFileSync(`/proc/${p}/task/${task}/comm`, 'utf8').trim()}`;
            } catch (error) {
                // Gone.
            }
            byName.set(name, (byName.get(name) || 0) + d);
        }
    }
    if (SHOW_THREADS) {
        console.log('    ' + [...byName].sort((a, b) => b[1] - a[1]).slice(0, 8)
            .map(([n, d]) => `${n} ${(d / elapsed * 100).toFixed(2)}`).join(', '));
    }
    return used / elapsed * 100;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[(xs.length - 1) >> 1];

const session = new Session();
try {
    const pulse = await session.pulse();
    const servers = [];
    for (const site of SITES) servers.push(await session.serve(site));
    console.log(`load before: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
    for (const engine of ENGINE_NAMES) {
        const {page} = await openBrowser(engine, session, {env: pulse.env});
        const pid = page.browser.process().pid;
        const results = SITES.map(() => []);
        const floors = [{name: 'one OscillatorNode', bar: false, cpu: []},
            {name: 'one OscillatorNode and the moving <progress>', bar: true, cpu: []}];
        // The page's bar as the timed play shows it, read from the first site.
        let bar = null;
        for (let round = 0; round < ROUNDS; ++round) {
            for (let i = 0; i < SITES.length; ++i) {
                await page.goto(servers[i].url);
                await waitFor('the page', () => page.evaluate(() => document.documentElement.dataset.ready === 'true'), 30000);
                await page.evaluate(() => {
                    const slider = /** @type {HTMLInputElement} */ (document.getElementById('TrackBar1'));
                    slider.value = slider.max;
                    slider.dispatchEvent(new Event('input'));
                });
                // タイマー発信, hidden in the window as on the desktop, from a gesture of the bench.
                await page.evaluate(() => document.getElementById('Button14').click());
                await waitFor('the play', () => page.evaluate(() => document.getElementById('PlayBtn').disabled), 5000);
                if (!bar) {
                    bar = await page.evaluate(() => {
                        const progress = /** @type {HTMLProgressElement} */ (document.getElementById('ProgressBar1'));
                        return {width: progress.offsetWidth, height: progress.offsetHeight, max: progress.max};
                    });
                }
                await sleep(SETTLE_MS);
                results[i].push(await measure(pid));
            }
            for (const floor of floors) {
                await page.goto(`${servers[0].url}test/empty.html`);
                await page.evaluate(oscillatorPage, floor.bar ? bar : null);
                await page.click('#play');
                await sleep(SETTLE_MS);
                floor.cpu.push(await measure(pid));
                await page.evaluate(() => window.stopPlay());
            }
        }
        console.log(`${engine}: CPU of all the browser's processes while playing, medians of ${ROUNDS} interleaved rounds of ${WINDOW_MS / 1000} s`);
        for (const floor of floors) {
            const size = floor.bar ? ` (${bar.width} x ${bar.height}, ${bar.max} steps)` : '';
            console.log(`  ${floor.name}${size}: ${median(floor.cpu).toFixed(2)} % (${floor.cpu.map((x) => x.toFixed(2)).join(' ')})`);
        }
        for (let i = 0; i < SITES.length; ++i) {
            const m = median(results[i]);
            console.log(`  ${SITES[i]}: ${m.toFixed(2)} % (${results[i].map((x) => x.toFixed(2)).join(' ')})`);
            for (const floor of floors) {
                const ratios = results[i].map((x, r) => x / floor.cpu[r]);
                console.log(`    against ${floor.name}: ratio ${(m / median(floor.cpu)).toFixed(2)}, median of the rounds' ratios ${median(ratios).toFixed(2)}`);
            }
        }
        await page.close();
    }
    console.log(`load after: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
} finally {
    await session.close();
}
