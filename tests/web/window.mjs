// What the page's browser tests share: the native form's replay of a script, the same script
// applied to the page by real clicks and input events, and what the page shows, compared.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {isDeepStrictEqual} from 'node:util';
import zlib from 'node:zlib';

import {ROOT, probe, waitFor} from './support.mjs';

export const REPLAY = process.env.QUARNEL_NATIVE_FORM_REPLAY || path.join(ROOT, 'build/dev/tests/form/form_replay');
export const VIEW_WIDTH = 616;
export const VIEW_HEIGHT = 337;

// The digits' labels and buttons ({labels, up, down}), ten-thousands first, as the layout table
// has them.
let digitControls;
export function digits() {
    if (!digitControls) {
        const r = spawnSync(REPLAY, ['--layout'], {encoding: 'utf8'});
        if (r.status !== 0) throw new Error(`form_replay --layout: ${r.stderr || r.error}`);
        digitControls = JSON.parse(r.stdout);
    }
    return digitControls;
}

// What the native form shows, plays and saves after the script (see tests/form/form_replay.cpp).
export function replay(session, steps) {
    if (!fs.existsSync(REPLAY)) throw new Error(`${REPLAY} is missing: build the dev preset's form_replay`);
    const out = fs.mkdtempSync(session.path('replay-'));
    const r = spawnSync(REPLAY, ['--out', out, ...steps], {encoding: 'utf8'});
    if (r.status !== 0) throw new Error(`form_replay ${steps.join(' ')}: ${r.stderr || r.error}`);
    const bytes = (name) => fs.readFileSync(path.join(out, name));
    const s16 = bytes('play.s16');
    return {
        ...JSON.parse(r.stdout),
        json: r.stdout,
        view: bytes('view.rgba'),
        played: new Int16Array(s16.buffer.slice(s16.byteOffset, s16.byteOffset + s16.length)),
        wave: bytes('wave.wav'),
    };
}

export async function waitForPage(page, what = 'the page to build its window') {
    await waitFor(what, probe(page, () => document.documentElement?.dataset.ready === 'true'), 30000);
}

// The page with its test switch, which hands the form to the tests as globalThis.quarnel.
export function testUrl(url) {
    return url + (url.includes('?') ? '&' : '?') + 'test';
}

export async function openPage(page, url) {
    await page.goto(testUrl(url));
    await waitForPage(page);
}

// The steps applied to the page so far, as the native form would have taken them. A play's timer
// comes about 55 ms before buffer B is back; on a busy machine it may come after, and B is
// refilled too. So each play is kept both ways (PlayBtn and PlayBtn:2) until what the page
// shows tells them apart; ways that leave the form in the same state are kept once.
export class Script {
    constructor(session) {
        this.session = session;
        this.runs = [[]];
    }

    add(...steps) {
        for (const s of steps) this.runs = this.runs.flatMap((r) => s === 'PlayBtn' ? [[...r, s], [...r, 'PlayBtn:2']] : [[...r, s]]);
    }

    clear() {
        this.runs = [[]];
    }

    get steps() {
        return this.runs[0];
    }

    // The native form after each way the check accepts (check(native) gives '' or why not); the
    // others are dropped. Fails with the first way's reason when none is accepted.
    async expect(check) {
        const kept = new Map();
        let reason = '';
        for (const run of this.runs) {
            const native = replay(this.session, run);
            const key = native.json + native.view.toString('base64');
            if (kept.has(key)) continue;
            const why = await check(native);
            if (!why) kept.set(key, {run, native});
            else reason ||= `${why}\n  after ${run.join(' ')}`;
        }
        if (kept.size === 0) throw new assert.AssertionError({message: reason});
        this.runs = [...kept.values()].map((k) => k.run);
        return [...kept.values()][0].native;
    }

    // What the page shows and draws is the native form's.
    async expectForm(page, what) {
        const seen = await shown(page);
        const pixels = await viewPixels(page);
        return this.expect((native) => {
            const want = expectedShown(native);
            if (!isDeepStrictEqual(seen, want)) return `${what}: the page shows ${JSON.stringify(seen)}, the native form ${JSON.stringify(want)}`;
            const difference = pixelDifference(pixels, native.view);
            return difference && `${what}: the view's pixels: ${difference}`;
        });
    }
}

// Applies the script as a user would: a click on the control (a menu item through its menu),
// a slider set and its input event. PlayBtn waits for the play to end.
export async function apply(page, steps) {
    for (const step of steps) {
        const [name, value] = step.split('=');
        if (value !== undefined) {
            await page.evaluate((n, v) => {
                const el = document.getElementById(n);
                el.value = v;
                el.dispatchEvent(new Event('input', {bubbles: true}));
            }, name, value);
            continue;
        }
        const menu = await page.evaluate((n) => document.getElementById(n)?.getAttribute('role') === 'menuitem'
            ? document.getElementById(n).closest('.menu').querySelector('button').id : '', name);
        if (menu) await page.click(`#${menu}`);
        await page.click(`#${name}`);
        if (name === 'PlayBtn') await playEnded(page);
    }
}

export async function playEnded(page) {
    await waitFor('the play to start', probe(page, () => globalThis.quarnel.form.playing() ||
        document.getElementById('PlayBtn').disabled), 10000);
    await waitFor('the two-second play to end and PlayBtn to come back', probe(page, () =>
        !globalThis.quarnel.form.playing() && !document.getElementById('PlayBtn').disabled), 15000);
}

// The canvas's pixels, as the page put them.
export async function viewPixels(page) {
    const text = await page.evaluate(() => {
        const canvas = document.getElementById('PaintBox1');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let s = '';
        for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return JSON.stringify({w: canvas.width, h: canvas.height, data: btoa(s)});
    });
    const {w, h, data} = JSON.parse(text);
    return {width: w, height: h, rgba: Buffer.from(data, 'base64')};
}

// Empty when the images are the same, else where they first differ and how much.
export function pixelDifference(actual, expected) {
    if (actual.width !== VIEW_WIDTH || actual.height !== VIEW_HEIGHT) {
        return `the canvas is ${actual.width} x ${actual.height}, not ${VIEW_WIDTH} x ${VIEW_HEIGHT}`;
    }
    if (actual.rgba.length !== expected.length) return `${actual.rgba.length} bytes of pixels, not ${expected.length}`;
    let first = -1;
    let count = 0;
    for (let i = 0; i < expected.length; i += 4) {
        if (actual.rgba.readUInt32BE(i) !== expected.readUInt32BE(i)) {
            if (first < 0) first = i;
            ++count;
        }
    }
    if (count === 0) return '';
    const p = first / 4;
    const rgba = (b) => Array.from(b.subarray(first, first + 4)).join(',');
    return `${count} pixels differ, the first at (${p % VIEW_WIDTH}, ${Math.floor(p / VIEW_WIDTH)}): ${rgba(actual.rgba)} instead of ${rgba(expected)}`;
}

// What the page shows of the form, in the replay's terms.
export function shown(page) {
    return page.evaluate((digitLabels) => {
        const {form, layout, module: {ControlKind}} = globalThis.quarnel;
        const text = (name) => {
            const el = document.getElementById(name);
            return (el.querySelector(':scope > .value') || el).textContent;
        };
        const out = {frequency: form.frequency(), zoom: form.zoom(), shown: {}, sliders: {}};
        for (const c of layout.controls) {
            if (c.readsValue) out.shown[c.name] = text(c.name);
            if (c.kind === ControlKind.trackBar) out.sliders[c.name] = Number(document.getElementById(c.name).value);
        }
        out.digits = digitLabels.map(text).join('');
        out.amplitude = form.amplitude().toFixed(6);
        return out;
    }, digits().labels);
}

export function expectedShown(r) {
    return {frequency: r.frequency, zoom: r.zoom, shown: r.shown, sliders: r.sliders, digits: r.digits,
        amplitude: r.amplitude.toFixed(6)};
}

// A PNG screenshot as RGBA rows: 8-bit RGB or RGBA, not interlaced, as browsers write them.
export function decodePng(png) {
    const chunks = [];
    let width = 0, height = 0, channels = 0;
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        const type = png.toString('latin1', at + 4, at + 8);
        const data = png.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = data.readUInt32BE(0);
            height = data.readUInt32BE(4);
            if (data[8] !== 8 || data[12] !== 0 || ![2, 6].includes(data[9])) throw new Error('a PNG this decoder does not read');
            channels = data[9] === 6 ? 4 : 3;
        } else if (type === 'IDAT') {
            chunks.push(data);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(chunks));
    const stride = width * channels;
    const rows = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; ++x) {
            const a = x >= channels ? rows[y * stride + x - channels] : 0;
            const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
            const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
            let v = line[x];
            if (filter === 1) v += a;
            else if (filter === 2) v += b;
            else if (filter === 3) v += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c;
                const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            rows[y * stride + x] = v & 0xFF;
        }
    }
    const rgba = Buffer.alloc(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
        for (let k = 0; k < 3; ++k) rgba[4 * i + k] = rows[channels * i + k];
        rgba[4 * i + 3] = channels === 4 ? rows[channels * i + 3] : 255;
    }
    return {width, height, rgba, at: (x, y) => Array.from(rgba.subarray(4 * (y * width + x), 4 * (y * width + x) + 3))};
}
