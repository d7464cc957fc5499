// The behaviour suite (tests/behaviour/scenarios.json) on the page, in Chromium, Firefox ESR and
// WebKitGTK: each scenario's steps as real clicks and keys on a fresh page, its sound recorded at
// a private PulseAudio server, and what it shows, plays and saves compared with the native form's
// replay of its model. Scenarios that the page cannot take print why, from the table.
//
// Saves: Chromium has a save picker, stood in for here as Chrome's behaves (the file is created,
// or emptied, when picked), so the page asks the name first; Firefox and WebKit download under
// the proposed name and ask none.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {setTimeout as sleep} from 'node:timers/promises';
import {isDeepStrictEqual} from 'node:util';

import {ENGINES, RATE, ROOT, Session, alignRecording, openBrowser, waitFor} from './support.mjs';
import {decodePng, digits, openPage, pixelDifference, replay, viewPixels} from './window.mjs';

const TABLE = JSON.parse(fs.readFileSync(path.join(ROOT, 'tests/behaviour/scenarios.json'), 'utf8'));
const ONLY = process.env.QUARNEL_SCENARIO || '';  // parts of names, apart by |: those scenarios alone

// Why the engine does not take the scenario, or ''.
function notTaken(scenario, engine) {
    const id = `web.${engine}`;
    if (scenario.only && !scenario.only.some((o) => o === 'web' || o === id)) return `not the page's: ${scenario.why}`;
    const cannot = scenario.cannot || {};
    if (cannot[id] || cannot.web) return `the page cannot take it (${id}): ${cannot[id] || cannot.web}`;
    if (ONLY && !ONLY.split('|').some((part) => scenario.name.includes(part))) return `QUARNEL_SCENARIO is ${ONLY}`;
    return '';
}

// A scenario that stops, kills or leaves out the sound server gets a browser and a server of its
// own; the others share one.
const ownServer = (s) => s.setup?.server === 'none' || s.steps.some((step) => step.server);

// The Chromium stand-in for the save picker: the file picked (the suggested name) is created
// empty at once, as Chrome's is, and holds what the page writes once the write is closed.
function standInPicker() {
    window.saved = {picked: [], files: {}};
    window.showSaveFilePicker = async (options) => {
        const name = options.suggestedName;
        window.saved.picked.push(name);
        window.saved.files[name] = '';
        let chunks = [];
        return {name, createWritable: async () => ({
            write: async (bytes) => { chunks.push(new Uint8Array(bytes)); },
            close: async () => {
                let s = '';
                for (const c of chunks) for (let i = 0; i < c.length; i += 0x8000) s += String.fromCharCode(...c.subarray(i, i + 0x8000));
                window.saved.files[name] = btoa(s);
            },
            abort: async () => { chunks = []; },
        })};
    };
}

// Keys as the table names them, as [key, ...modifiers] in puppeteer's names.
function keyOf(name, layoutKeys) {
    const named = {Space: ' ', Enter: 'Enter', Escape: 'Escape', Tab: 'Tab', Up: 'ArrowUp', Down: 'ArrowDown',
        Left: 'ArrowLeft', Right: 'ArrowRight', ...layoutKeys};
    const parts = name.split('+').filter(Boolean);
    const key = name.endsWith('+') ? '+' : parts.pop();
    const mods = parts.map((m) => ({Shift: 'Shift', Alt: 'Alt', Ctrl: 'Control'})[m]);
    if (named[key]) return [named[key], ...mods];
    if (/^[A-Z]$/.test(key)) return [key.toLowerCase(), ...mods];
    return [key, ...mods];
}

// The running scenario: its page, its server, its model and what it has saved.
class Run {
    constructor({engine, page, pulse, session, scenario, t}) {
        Object.assign(this, {engine, page, pulse, session, scenario, t});
        this.variants = expand(scenario.model);
        this.natives = new Map();
        this.stopped = false;
    }

    native(run) {
        const key = run.join(' ');
        if (!this.natives.has(key)) this.natives.set(key, replay(this.session, run));
        return this.natives.get(key);
    }

    // The model's ways that pass check(native) ('' or why not) are kept; none: why the first failed.
    model(check) {
        if (!this.scenario.model) return 'the scenario has no model to compare with';
        let reason = '';
        const kept = this.variants.filter((run) => {
            const why = check(this.native(run));
            reason ||= why && `${why} (model ${run.join(' ')})`;
            return !why;
        });
        if (kept.length === 0) return reason;
        this.variants = kept;
        return '';
    }

    rect(name) {
        return this.page.evaluate((n) => {
            const el = document.getElementById(n);
            if (!el || !el.getClientRects().length) return null;
            const r = el.getBoundingClientRect();
            const out = {left: r.left, top: r.top, width: r.width, height: r.height, x: r.left + r.width / 2, y: r.top + r.height / 2};
            if (el.type === 'range') {
                // On the thumb: where the value stands, the thumb's half-width (16 px) in from the ends.
                const at = (Number(el.value) - Number(el.min)) / (Number(el.max) - Number(el.min));
                out.x = r.left + 8 + at * (r.width - 16);
            }
            return out;
        }, name);
    }

    async clickOn(name, count = 1) {
        const r = await this.rect(name);
        if (!r) throw new Error(`${name} is not on screen to be clicked`);
        const value = await this.page.evaluate((n) => document.getElementById(n).value, name);
        await this.page.mouseClick(Math.round(r.x), Math.round(r.y), count);
        if (value !== undefined && value !== '' && value !== await this.page.evaluate((n) => document.getElementById(n).value, name)) {
            throw new Error(`the click on ${name}'s thumb moved it from ${value}`);
        }
    }

    async step(step) {
        const {page} = this;
        if (step.click) return this.clickOn(step.click);
        if (step.doubleClick) return this.clickOn(step.doubleClick, 2);
        if (step.key) {
            const layoutKeys = await page.evaluate(() => {
                // The page's key for the control, as its description tells it: （キー: +（一段拡大））.
                const {controls} = globalThis.quarnel.layout;
                const key = (n) => controls.find((c) => c.name === n).description.match(/（キー: ([^（）]+)/)[1];
                return {ZoomIn: key('Button13'), ZoomOut: key('Button11'), ZoomReset: key('Button12')};
            });
            return page.press(...keyOf(step.key, layoutKeys));
        }
        if (step.openMenu) return this.clickOn(step.openMenu);
        if (step.menu) {
            const title = await page.evaluate((n) => document.getElementById(n).closest('.menu').querySelector('button').id, step.menu);
            await this.clickOn(title);
            return this.clickOn(step.menu);
        }
        if (step.clickOutside) {
            const at = await page.evaluate(() => {
                // Below the controls, right of the view: the client area's own face.
                const client = document.getElementById('ClientArea').getBoundingClientRect();
                const view = document.getElementById('PaintBox1').getBoundingClientRect();
                for (let y = client.bottom - 3; y > view.top; y -= 4) {
                    for (let x = client.right - 3; x > view.right; x -= 4) {
                        if (document.elementFromPoint(x, y)?.id === 'ClientArea') return {x: Math.round(x), y: Math.round(y)};
                    }
                }
                return null;
            });
            if (!at) throw new Error('no empty place in the client area right of the view');
            return page.mouseClick(at.x, at.y);
        }
        if ('saveAs' in step) {
            // Typed into whatever has the focus, as a user would: the field, if it has it, is
            // emptied from its end first.
            const length = await page.evaluate(() => (document.activeElement?.localName === 'input' ? document.activeElement.value.length : 0));
            await page.press('End');
            for (let i = 0; i < length; ++i) await page.press('Backspace');
            if (step.saveAs) await page.type(step.saveAs);
            return page.press('Enter');
        }
        if (step.saveAccept) return page.press('Enter');
        if (step.saveCancel) return this.clickButton('dialog.file-name[open]', 'キャンセル');
        if (step.answer) {
            const caption = {yes: 'はい(Y)', no: 'いいえ(N)', ok: 'OK'}[step.answer];
            return this.clickButton('dialog.message[open]:not(.file-name)', caption);
        }
        if (step.server === 'kill') {
            await waitFor('the play\'s first sound', () => this.pulse.recording().some((v) => v !== 0), 5000);
            await sleep(step.after * 1000);
            this.pulse.signal('SIGKILL');
            return;
        }
        if (step.server === 'stall') {
            this.pulse.signal('SIGSTOP');
            this.t.after(() => this.pulse.signal('SIGCONT'));
            return;
        }
        if (step.wait) return sleep(step.wait * 1000);
        if (step.waitPlayEnd) {
            await waitFor('the play to start', () => page.evaluate(() => globalThis.quarnel.form.playing() ||
                document.getElementById('PlayBtn').disabled), 1000).catch(() => {});
            return waitFor('２秒間発信 to be enabled again', () => page.evaluate(() => !document.getElementById('PlayBtn').disabled), 5000);
        }
        if (step.expect) return this.expect(step.expect);
        throw new Error(`a step this driver does not know: ${JSON.stringify(step)}`);
    }

    async clickButton(dialog, caption) {
        const id = await this.page.evaluate((d, c) => {
            const b = [...document.querySelectorAll(`${d} button`)].find((x) => x.textContent === c);
            if (b) b.id ||= `answer-${Math.random().toString(36).slice(2)}`;
            return b ? b.id : '';
        }, dialog, caption);
        if (!id) throw new Error(`no button ${caption} in an open ${dialog}`);
        return this.clickOn(id);
    }

    // Every check at once, again and again until all pass or the time is up.
    async expect(e) {
        const within = (e.box && e.box.within) || 2;
        const deadline = Date.now() + within * 1000;
        for (;;) {
            const failed = [];
            for (const [name, want] of Object.entries(e)) {
                const why = await this.check(name, want);
                if (why) failed.push(`${name}: ${why}`);
            }
            if (failed.length === 0) return;
            if (Date.now() >= deadline) throw new assert.AssertionError({message: `after ${within} s, ${failed.join('; ')}`});
            await sleep(50);
        }
    }

    async check(name, want) {
        const {page} = this;
        const state = () => page.evaluate((digitLabels) => {
            const text = (n) => document.getElementById(n).textContent;
            const el = document.activeElement;
            const box = document.querySelector('dialog.message[open]:not(.file-name)');
            const ask = document.querySelector('dialog.file-name[open]');
            return {
                digits: digitLabels.map(text).join(''),
                zoom: text('Label10'),
                focus: !el || el === document.body ? null
                    : el.closest('dialog') ? `the ${el.closest('dialog').className} dialog's ${el.localName}` : el.dataset.control || el.id,
                box: box && {title: box.querySelector('.title').textContent, text: box.querySelector('p').textContent,
                    buttons: [...box.querySelectorAll('.buttons button')].map((b) => b.textContent)},
                dialog: ask && {proposed: ask.querySelector('input').value, focused: document.activeElement === ask.querySelector('input')},
                // A box closes a moment before the form hears of it: till then it takes no key.
                formAsks: globalThis.quarnel.form.dialogOpen(),
                address: (() => {
                    const q = new URLSearchParams(location.search);
                    q.delete('test');
                    return q.toString() ? `?${q}` : '';
                })(),
                note: document.getElementById('note').hidden ? '' : text('note'),
            };
        }, digits().labels);
        switch (name) {
            case 'digits': case 'zoom': case 'address': case 'note': {
                const seen = (await state())[name];
                return seen === want ? '' : `${JSON.stringify(seen)}, not ${JSON.stringify(want)}`;
            }
            case 'focus': {
                const seen = (await state()).focus;
                return seen === want ? '' : `on ${seen ?? 'nothing'}, not ${want ?? 'nothing'}`;
            }
            case 'values': {
                const seen = await page.evaluate((names) => Object.fromEntries(names.map((n) => [n, Number(document.getElementById(n).value)])),
                    Object.keys(want));
                return isDeepStrictEqual(seen, want) ? '' : `${JSON.stringify(seen)}`;
            }
            case 'enabled': {
                const seen = await page.evaluate((names) => Object.fromEntries(names.map((n) => {
                    const el = document.getElementById(n);
                    return [n, el.getAttribute('role') === 'menuitem' ? el.getAttribute('aria-disabled') !== 'true' : !el.disabled];
                })), Object.keys(want));
                return isDeepStrictEqual(seen, want) ? '' : `${JSON.stringify(seen)}`;
            }
            case 'box': {
                const {box: seen, dialog, formAsks} = await state();
                if (want === null) return seen ? `a box is open: ${JSON.stringify(seen)}` : !dialog && formAsks ? 'the form has not heard that the box closed' : '';
                if (!seen) return 'no box is open';
                const kind = {warning: ['警告', ['OK']], information: ['情報', ['OK']], question: ['情報', ['はい(Y)', 'いいえ(N)']]}[want.kind];
                const textOk = 'text' in want ? seen.text === want.text : seen.text.startsWith(want.textStarts);
                return seen.title === kind[0] && JSON.stringify(seen.buttons) === JSON.stringify(kind[1]) && textOk
                    ? '' : `the box is ${JSON.stringify(seen)}`;
            }
            case 'dialog': {
                const {dialog: seen, box, formAsks} = await state();
                if (want === null) return seen ? 'the save dialog is open' : !box && formAsks ? 'the form has not heard that the dialog closed' : '';
                if (!seen) return 'no save dialog is open';
                return seen.focused ? '' : `the save dialog is open, but its name field has no focus (${(await state()).focus})`;
            }
            case 'proposed': {
                const seen = (await state()).dialog;
                return seen && seen.proposed === want ? '' : `the dialog proposes ${seen ? seen.proposed : 'nothing: none is open'}`;
            }
            case 'dialogScale': {
                const seen = await page.evaluate(() => {
                    const d = document.querySelector('dialog[open]');
                    if (!d) return null;
                    const r = d.getBoundingClientRect();
                    const client = document.getElementById('ClientArea');
                    return {dialog: r.width / d.offsetWidth, window: client.getBoundingClientRect().width / client.offsetWidth,
                        inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight};
                });
                if (!seen) return 'no dialog is open';
                return Math.abs(seen.dialog - seen.window) < 1e-3 && seen.window > 1.2 && seen.inside ? '' : JSON.stringify(seen);
            }
            case 'view': return this.checkView();
            case 'played': return this.checkPlayed(want);
            case 'saved': return this.checkSaved(want);
            case 'savedNothing': {
                const files = await this.savedFiles();
                return Object.keys(files).length === 0 ? '' : `saved ${Object.keys(files).join(', ')}`;
            }
        }
        return `a check this driver does not know: ${name}`;
    }

    async checkView() {
        const pixels = await viewPixels(this.page);
        const box = await this.rect('PaintBox1');
        if (Math.abs(box.width - 616) > 1e-3 || Math.abs(box.height - 337) > 1e-3) return `the view's box is ${box.width} x ${box.height}`;
        const scale = this.scenario.setup?.scale || 1;
        const shot = scale === 1 ? null
            : decodePng(Buffer.from(await this.page.raw.screenshot({clip: {x: box.left, y: box.top, width: box.width, height: box.height}})));
        return this.model((n) => pixelDifference(pixels, n.view) || (shot ? screenDifference(shot, n.view, scale) : ''));
    }

    // The sound so far, in plays: runs of sound apart by at least 50 ms of silence.
    async checkPlayed(want) {
        const r = this.pulse.recording();
        const plays = [];
        let silent = Infinity;
        for (let f = 0; 2 * f < r.length; ++f) {
            if (r[2 * f] === 0 && r[2 * f + 1] === 0) {
                ++silent;
                continue;
            }
            if (silent >= RATE / 20) plays.push({start: f, end: f});
            plays.at(-1).end = f + 1;
            silent = 0;
        }
        if (plays.length !== want.plays) return `${plays.length} plays recorded, not ${want.plays}`;
        if (want.plays === 0) return '';
        const last = plays.at(-1);
        if (2 * last.end + 2 * RATE * 0.3 > r.length) return 'the last play is still sounding';
        const seconds = (last.end - last.start) / RATE;
        if (Math.abs(seconds - want.seconds) > 0.1) return `the last play is ${seconds.toFixed(3)} s long`;
        const heard = r.subarray(2 * last.start);
        const left = (a, from) => Array.from({length: 12}, (_, i) => a[2 * (from + i)]).join(' ');
        return this.model((n) => {
            const error = alignRecording(heard, n.played, {whole: false}).error;
            return error ? `${error}; the sound's first frames (left) ${left(heard, 0)}, the model's ${left(n.played, 0)}` : '';
        });
    }

    async savedFiles() {
        if (this.engine === 'chromium') {
            const files = await this.page.evaluate(() => window.saved.files);
            return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
        }
        const dir = this.page.downloads;
        return Object.fromEntries(fs.readdirSync(dir).map((f) => [f, fs.readFileSync(path.join(dir, f))]));
    }

    async checkSaved({name, bytes}) {
        const files = await this.savedFiles();
        const file = files[name];
        if (!file) return `no ${name}; the folder holds ${Object.keys(files).join(', ') || 'nothing'}`;
        if (bytes === 'model') return this.model((n) => file.equals(n.wave) ? '' : `${name} (${file.length} bytes) is not the model's save`);
        if (bytes === 'wave') {
            // The writer's header and its 88400 bytes of sound, whatever the phase.
            const model = this.native(['PlayBtn', 'WaveS1']).wave;
            const sound = model.indexOf('data') + 8;
            return file.length === model.length && file.subarray(0, sound).equals(model.subarray(0, sound)) &&
                file.subarray(sound + 88400).equals(model.subarray(sound + 88400)) ? '' : `${name} is not a whole saved tone`;
        }
        return `the page saves no file of setup's (${bytes})`;
    }
}

// On screen at a display scale the view fills its box, every device pixel one of the image's
// pixels, unsmoothed: the one under it, or a neighbour where the browser's rounding of a
// fractional scale puts the edge a device pixel aside. The box's far edge may fall between two
// device pixels (616 x 1.25 from x = 12.5), where the last one is shared with what lies beyond.
function screenDifference(shot, view, scale) {
    const width = Math.round(616 * scale), height = Math.round(337 * scale);
    if (Math.abs(shot.width - width) > 1 || Math.abs(shot.height - height) > 1) return `the view is ${shot.width} x ${shot.height} device pixels on screen, not ${width} x ${height}`;
    const near = (v, max) => [...new Set([Math.floor(v / scale), Math.floor((v + 0.5) / scale), Math.floor((v + 1) / scale)])].filter((i) => i < max);
    for (let y = 0; y < shot.height - 1; ++y) {
        for (let x = 0; x < shot.width - 1; ++x) {
            const got = shot.at(x, y).join();
            const found = near(y, 337).some((Y) => near(x, 616).some((X) => {
                const at = 4 * (Y * 616 + X);
                return [view[at], view[at + 1], view[at + 2]].join() === got;
            }));
            if (!found) return `on screen, device pixel (${x}, ${y}) is ${got}, none of the image's pixels about (${Math.floor(x / scale)}, ${Math.floor(y / scale)})`;
        }
    }
    return '';
}

// A model's ways: each play as the timer ends it either after buffer A's refill or after B's.
function expand(model) {
    let runs = [[]];
    for (const s of model || []) {
        const late = s.replace(/^PlayBtn(?=\+|$)/, 'PlayBtn:2');
        runs = runs.flatMap((r) => (late !== s ? [[...r, s], [...r, late]] : [[...r, s]]));
    }
    return runs;
}

async function open(engine, session, pulse) {
    const {page} = await openBrowser(engine, session, {env: pulse ? pulse.env : {}});
    if (engine === 'chromium') await page.raw.evaluateOnNewDocument(standInPicker);
    return page;
}

async function runScenario(t, engine, shared, scenario) {
    let {session, page, pulse} = shared;
    if (ownServer(scenario)) {
        const own = new Session();
        t.after(() => own.close());
        session = own;
        pulse = scenario.setup?.server === 'none' ? null : await own.pulse();
        page = await open(engine, own, pulse);
    }
    for (const f of fs.readdirSync(page.downloads)) fs.rmSync(path.join(page.downloads, f), {recursive: true});
    const setup = scenario.setup || {};
    if (setup.files) throw new Error('the page has no save folder to put files in before the start: the table must say so in cannot');
    await page.setScale(setup.fitted ? {width: 1180, height: 820, scale: 1} : {width: 800, height: 700, scale: setup.scale || 1});
    await openPage(page, shared.site.url + (setup.address || ''));
    const ratio = await page.evaluate(() => devicePixelRatio);
    if (Math.abs(ratio - (setup.scale || 1)) > 1e-6) throw new Error(`the page runs at a device pixel ratio of ${ratio}, not ${setup.scale || 1}`);
    if (setup.fitted) {
        const fit = await page.evaluate(() => {
            const r = document.getElementById('fit').getBoundingClientRect();
            return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
        });
        await page.mouseClick(fit.x, fit.y);
    }
    if (pulse) await pulse.startRecording();
    const run = new Run({engine, page, pulse: pulse || {recording: () => new Int16Array(0)}, session, scenario, t});
    try {
        for (const [i, step] of scenario.steps.entries()) {
            try {
                await run.step(step);
            } catch (error) {
                error.message = `step ${i + 1} ${JSON.stringify(step)}: ${error.message}`;
                throw error;
            }
        }
    } finally {
        if (pulse) await pulse.stopRecording().catch(() => {});
    }
}

for (const engine of ENGINES) {
    describe(`web.${engine}`, () => {
        const shared = {};
        before(async () => {
            shared.session = new Session();
            shared.pulse = await shared.session.pulse();
            shared.site = await shared.session.serve();
            shared.page = await open(engine, shared.session, shared.pulse);
        });
        after(() => shared.session && shared.session.close());

        for (const scenario of TABLE.scenarios) {
            const why = notTaken(scenario, engine);
            if (why) {
                test(scenario.name, {skip: why}, () => {});
                continue;
            }
            test(scenario.name, (t) => runScenario(t, engine, shared, scenario));
        }
    });
}
