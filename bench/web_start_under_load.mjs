// The start of a play under load, run by hand: Chromium pinned to two cores that two busy loops
// share with it, recorded at a private PulseAudio server. For the page's two-second play and for
// a page that plays one OscillatorNode for two seconds, each play's silent gaps (more than two
// frames of zeros on both channels) in its first 0.2 s of sound, and the frames missing from its
// two seconds (both end on their frame, two seconds after their first: a frame the output
// dropped shortens the sound). Usage: node
// bench/web_start_under_load.mjs [plays per page, 11]
import {spawn} from 'node:child_process';
import fs from 'node:fs';

import {RATE, Session, openBrowser, waitFor} from '../tests/web/support.mjs';

const plays = Number(process.argv[2] || 11);
const CORES = '0,1';
const FIRST_FRAMES = Math.round(0.2 * RATE);

// Silent gaps within the first 0.2 s after the first sound, in ms.
function gapsAtStart(recording) {
    let first = 0;
    while (first < recording.length / 2 && recording[2 * first] === 0 && recording[2 * first + 1] === 0) ++first;
    let lost = 0;
    let run = 0;
    for (let f = first; f < Math.min(first + FIRST_FRAMES, recording.length / 2); ++f) {
        if (recording[2 * f] === 0 && recording[2 * f + 1] === 0) {
            ++run;
            continue;
        }
        if (run > 2) lost += run;
        run = 0;
    }
    return lost / RATE * 1000;
}

function soundMs(recording) {
    const frames = recording.length / 2;
    const loud = (f) => recording[2 * f] !== 0 || recording[2 * f + 1] !== 0;
    let first = 0;
    while (first < frames && !loud(first)) ++first;
    let last = frames - 1;
    while (last > first && !loud(last)) --last;
    return (last + 1 - first) / RATE * 1000;
}

// One OscillatorNode at the page's start-up tone (440 Hz, amplitude 0.2), two seconds from a click.
const oscillatorPage = () => {
    const button = document.createElement('button');
    button.id = 'play';
    button.textContent = 'play';
    button.addEventListener('click', () => {
        const context = new AudioContext({sampleRate: 44100});
        const oscillator = new OscillatorNode(context, {frequency: 440});
        const gain = new GainNode(context, {gain: 0.2});
        oscillator.connect(gain).connect(context.destination);
        oscillator.start();
        oscillator.stop(context.currentTime + 2);
        oscillator.onended = () => { button.dataset.done = 'true'; context.close(); };
    });
    document.body.append(button);
};

const session = new Session();
const hogs = [];
try {
    const pulse = await session.pulse();
    const site = await session.serve();
    const wrapper = session.path('chromium-pinned');
    fs.writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${CORES} chromium "$@"\n`, {mode: 0o755});
    process.env.QUARNEL_CHROMIUM = wrapper;
    for (let i = 0; i < 2; ++i) hogs.push(spawn('taskset', ['-c', CORES, 'sh', '-c', 'while :; do :; done'], {stdio: 'ignore'}));
    const {page} = await openBrowser('chromium', session, {env: pulse.env});
    const results = {};
    for (const kind of ['page', 'oscillator']) {
        const lost = [];
        const missing = [];
        for (let i = 0; i < plays; ++i) {
            if (kind === 'page') {
                await page.goto(site.url);
                await waitFor('the page', () => page.evaluate(() => document.documentElement.dataset.ready === 'true'), 30000);
            } else {
                await page.goto(`${site.url}test/empty.html`);
                await page.evaluate(oscillatorPage);
            }
            await pulse.startRecording();
            await page.click(kind === 'page' ? '#PlayBtn' : '#play');
            await waitFor('the play to end', () => page.evaluate((k) => k === 'page'
                ? !document.getElementById('PlayBtn').disabled : document.getElementById('play').dataset.done === 'true', kind), 20000);
            await pulse.waitForSoundToEnd();
            const recording = await pulse.stopRecording();
            lost.push(gapsAtStart(recording));
            missing.push(2000 - soundMs(recording));
        }
        results[kind] = lost;
        const hit = lost.filter((ms) => ms > 0);
        console.log(`${kind.padEnd(10)} ${hit.length} of ${plays} plays lost sound in their first 0.2 s` +
            (hit.length ? ` (${hit.map((ms) => ms.toFixed(0)).join(', ')} ms)` : '') +
            `; sound short of 2 s by ${missing.map((ms) => ms.toFixed(1)).join(', ')} ms`);
    }
} finally {
    for (const hog of hogs) hog.kill('SIGKILL');
    await session.close();
}
