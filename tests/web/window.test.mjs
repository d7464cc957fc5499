// The page's window in Chromium, one browser for all: every control where the layout table puts
// it, the view's pixels on screen at several pixel ratios, clicks and keys acting as on the
// desktop (compared with the native form's replay), the accessibility tree, the focus order and
// ring, and the save through the File System Access picker.
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import ts from 'typescript';

import {ROOT, Session, TO_1000_HZ, openBrowser, probe, waitFor} from './support.mjs';
import {Script, apply, decodePng, openPage, playEnded, replay} from './window.mjs';

let session, site, browser, page;
// What the pages threw: the face refuses a name the window lacks, and nothing else may throw.
const pageErrors = [];

before(async () => {
    session = new Session();
    const pulse = await session.pulse();
    // A null sink that nobody records renders far ahead, and a new stream then waits about a
    // second and a half for its first sound while the play's timer runs: buffer A would not
    // come back before the timer ends the play, where on a real device it does.
    await pulse.startRecording();
    site = await session.serve();
    ({page} = await openBrowser('chromium', session, {env: pulse.env}));
    page.raw.on('pageerror', (error) => pageErrors.push(String(error)));
    browser = page.browser;
});
after(() => session && session.close());

// A fresh page: the form as it starts.
async function fresh(viewport = {width: 800, height: 700, deviceScaleFactor: 1}) {
    await page.raw.setViewport(viewport);
    await openPage(page, site.url);
}

const rectOf = (name) => page.evaluate((n) => {
    const r = document.getElementById(n).getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
}, name);

describe('the window', () => {
    before(() => fresh());

    test('every visible control sits at the table\'s position and size, from its parent\'s corner', async () => {
        const placed = await page.evaluate(() => globalThis.quarnel.layout.controls.map((c) => {
            const el = document.getElementById(c.name);
            const r = el.getBoundingClientRect();
            const p = document.getElementById(c.parent).getBoundingClientRect();
            return {name: c.name, hidden: c.hidden, table: [c.geometry.left, c.geometry.top, c.geometry.width, c.geometry.height],
                page: [r.left - p.left, r.top - p.top, r.width, r.height], displayed: el.checkVisibility()};
        }));
        assert.ok(placed.length > 30, 'the layout has the controls');
        for (const c of placed) {
            if (c.hidden) {
                assert.equal(c.displayed, false, `${c.name} is hidden in the table`);
                continue;
            }
            assert.ok(c.displayed, `${c.name} is shown`);
            assert.deepEqual(c.page, c.table, `${c.name}: left, top, width, height`);
        }
        const client = await rectOf('ClientArea');
        const layout = await page.evaluate(() => globalThis.quarnel.layout);
        assert.deepEqual([client.width, client.height], [layout.width, layout.height], 'the client area');
    });

    test('captions, the menu bar and the title are the table\'s', async () => {
        const texts = await page.evaluate(() => {
            const out = {};
            for (const c of globalThis.quarnel.layout.controls) {
                const el = document.getElementById(c.name);
                out[c.name] = {caption: c.caption, shown: (el.querySelector(':scope > .caption') || el).textContent};
            }
            return out;
        });
        for (const [name, {caption, shown: text}] of Object.entries(texts)) {
            if (['Panel2', 'PaintBox1', 'PaintBox2', 'PaintBox3', 'HrznScrollBar', 'LeftVolBar', 'TrackBar1', 'ProgressBar1'].includes(name)) continue;
            assert.equal(text, caption, name);
        }
        const menu = await page.evaluate(() => [...document.querySelectorAll('#MainMenu1 .menu > button')].map((b) => b.textContent));
        assert.deepEqual(menu, ['ファイル(F)', '編集(E)', 'ヘルプ(H)']);
        await page.click('#FileF1');
        const file = await page.evaluate(() => [...document.querySelectorAll('#FileF1 + [role=menu] > *')]
            .map((e) => [e.getAttribute('role'), e.textContent, e.getAttribute('aria-disabled'), e.checkVisibility()]));
        assert.deepEqual(file, [['menuitem', 'Wave 保存(S)', 'true', true], ['separator', '', null, true],
            ['menuitem', '終了(X)', 'false', true]]);
        await page.raw.keyboard.press('Escape');
        assert.equal(await page.evaluate(() => document.querySelector('#FileF1 + [role=menu]').hidden), true, 'Escape closes the menu');
        const layout = await page.evaluate(() => globalThis.quarnel.layout.title);
        assert.equal(await page.evaluate(() => document.title), layout, 'index.html\'s title is the table\'s');
    });

    // The module's records and enums as quarnel.d.ts declares them, which tsc checks the page
    // against: a field bound in Bindings.cpp and not declared (or the other way) fails here.
    test('the layout\'s records and the enums have the fields and values that quarnel.d.ts declares', async () => {
        const seen = await page.evaluate(() => {
            const {layout, module} = globalThis.quarnel;
            const keys = (o) => Object.keys(o).sort();
            const names = (e) => Object.keys(e).filter((k) => e[k] && typeof e[k] === 'object' && 'value' in e[k]).sort();
            return {Layout: keys(layout), ControlSpec: keys(layout.controls[0]), Rect: keys(layout.controls[0].geometry),
                MenuSpec: keys(layout.menu[0]), TimerSpec: keys(layout.timers[0]), SchemeCss: keys(layout.colours[0]),
                messageBox: keys(layout.messageBox), ControlKindName: names(module.ControlKind), ColoursName: names(module.Colours),
                DeviceEventName: names(module.DeviceEvent), MessageKindName: names(module.MessageKind)};
        });
        const file = path.join(ROOT, 'web/module/quarnel.d.ts');
        const program = ts.createProgram([file], {noEmit: true});
        const checker = program.getTypeChecker();
        const declared = Object.fromEntries(checker.getExportsOfModule(checker.getSymbolAtLocation(program.getSourceFile(file)))
            .map((symbol) => [symbol.name, checker.getDeclaredTypeOfSymbol(symbol)]));
        const fields = (type) => type.getProperties().map((p) => p.name).sort();
        const values = (type) => type.types.map((t) => t.value).sort();
        const messageBox = declared.Layout.getProperty('messageBox');
        assert.deepEqual(seen, {
            Layout: fields(declared.Layout), ControlSpec: fields(declared.ControlSpec), Rect: fields(declared.Rect),
            MenuSpec: fields(declared.MenuSpec), TimerSpec: fields(declared.TimerSpec), SchemeCss: fields(declared.SchemeCss),
            messageBox: fields(checker.getTypeOfSymbol(messageBox)), ControlKindName: values(declared.ControlKindName),
            ColoursName: values(declared.ColoursName), DeviceEventName: values(declared.DeviceEventName),
            MessageKindName: values(declared.MessageKindName),
        });
        // Every control and menu entry is the one record.
        assert.deepEqual(await page.evaluate(() => {
            const {layout} = globalThis.quarnel;
            const shape = (o) => Object.keys(o).join();
            return [new Set(layout.controls.map(shape)).size, new Set(layout.menu.map(shape)).size];
        }), [1, 1]);
    });

    // The canvas's backing store is the view's image; the screen shows it unsmoothed, each image
    // pixel a block of device pixels.
    for (const deviceScaleFactor of [1, 2, 1.5]) {
        test(`the screen shows the view's pixels at a device pixel ratio of ${deviceScaleFactor}`, async () => {
            await fresh({width: 800, height: 700, deviceScaleFactor});
            await apply(page, ['Button13']);
            const native = replay(session, ['Button13']).view;
            const r = await rectOf('PaintBox1');
            assert.deepEqual([r.width, r.height], [616, 337], 'the canvas in CSS pixels');
            const shot = decodePng(Buffer.from(await page.raw.screenshot({clip: {x: r.left, y: r.top, width: r.width, height: r.height}})));
            assert.deepEqual([shot.width, shot.height], [Math.round(616 * deviceScaleFactor), Math.round(337 * deviceScaleFactor)]);
            let differ = 0, first = '';
            for (let y = 0; y < shot.height; ++y) {
                for (let x = 0; x < shot.width; ++x) {
                    const at = 4 * (Math.floor(y / deviceScaleFactor) * 616 + Math.floor(x / deviceScaleFactor));
                    const want = [native[at], native[at + 1], native[at + 2]];
                    const got = shot.at(x, y);
                    if (want.join() !== got.join() && differ++ === 0) first = `(${x}, ${y}) is ${got} instead of ${want}`;
                }
            }
            assert.equal(differ, 0, `${differ} device pixels differ from the view's image; ${first}`);
        });
    }

    test('画面に合わせる scales the whole window to the viewport, keeping its proportions, and back', async () => {
        await fresh({width: 1600, height: 1000, deviceScaleFactor: 1});
        const before = await rectOf('PlayBtn');
        const clientBefore = await rectOf('ClientArea');
        await page.click('#fit');
        const frame = await rectOf('window');
        const client = await rectOf('ClientArea');
        const scale = client.width / clientBefore.width;
        assert.ok(scale > 1.4, `the window grows to the viewport (scale ${scale})`);
        assert.ok(frame.left >= 0 && frame.top >= 0 && frame.left + frame.width <= 1600 + 0.5 && frame.top + frame.height <= 1000 + 0.5,
            `the window fits in the viewport: ${JSON.stringify(frame)}`);
        assert.ok(Math.abs(client.height / clientBefore.height - scale) < 1e-6, 'the same scale both ways');
        const play = await rectOf('PlayBtn');
        for (const k of ['width', 'height']) assert.ok(Math.abs(play[k] - before[k] * scale) < 1e-3, `PlayBtn's ${k}`);
        assert.ok(Math.abs(play.left - client.left - (before.left - clientBefore.left) * scale) < 1e-3, 'PlayBtn\'s left');
        await page.click('#PlayBtn');
        assert.equal(await page.evaluate(() => globalThis.quarnel.form.playing()), true, 'a click on the scaled window reaches its control');
        await playEnded(page);
        await page.click('#fit');
        assert.deepEqual(await rectOf('PlayBtn'), before, 'back to the table\'s size');
    });
});

// Each key against the clicks the desktop gives it, one after the other in one page, so that the
// phase every refill moves must also agree. `focus`: a control focused from the keyboard first;
// `mouse`: a control clicked first (a click leaves no focus that takes the key, as on the
// desktop, whose buttons and sliders take none).
const UP = {q: 'Button1', w: 'Button2', e: 'Button3', r: 'Button4', t: 'Button9'};
const DOWN = {a: 'Button5', s: 'Button6', d: 'Button7', f: 'Button8', g: 'Button10'};
const KEYS = [
    ...Object.entries(UP).map(([key, button]) => ({key, clicks: [button]})),
    ...Object.entries(DOWN).map(([key, button]) => ({key, clicks: [button]})),
    {name: 'Q as with Caps Lock', key: 'Q', clicks: ['Button1']},
    {name: 'A as with Caps Lock', key: 'A', clicks: ['Button5']},
    {name: 'd at the hundreds\' 0 lowers nothing', before: ['Button7', 'Button7', 'Button7', 'Button7'], key: 'd', clicks: ['Button7']},
    {name: 'e from 40 Hz', key: 'e', clicks: ['Button3']},
    {key: 'ArrowUp', clicks: ['LeftVolBar=3']},
    {key: 'ArrowDown', clicks: ['LeftVolBar=2']},
    {key: 'ArrowRight', clicks: ['TrackBar1=3']},
    {key: 'ArrowLeft', clicks: ['TrackBar1=2']},
    {name: '+ from 1 x', key: '+', clicks: ['Button13']},
    {name: '+ at 4 x', key: '+', clicks: ['Button13']},
    {name: '- from 4 x', key: '-', clicks: ['Button12']},
    {name: '- from 1 x', key: '-', clicks: ['Button11']},
    {name: '- at 1/4 x', key: '-', clicks: ['Button11']},
    {name: '= from 1/4 x', key: '=', clicks: ['Button12']},
    {name: '0 from 4 x', before: ['Button13'], key: '0', clicks: ['Button12']},
    {name: 'Space with no focus plays', key: ' ', clicks: ['PlayBtn']},
    {name: 'p plays', key: 'p', clicks: ['PlayBtn']},
    {name: 'p on a focused button plays', focus: 'Button4', key: 'p', clicks: ['PlayBtn']},
    {name: 'Space on a focused button is that button\'s', focus: 'Button2', key: ' ', clicks: ['Button2']},
    {name: 'Space on a focused slider plays', focus: 'LeftVolBar', key: ' ', clicks: ['PlayBtn']},
    {name: 'Up on the focused timer slider is the slider\'s', focus: 'TrackBar1', key: 'ArrowUp', clicks: ['TrackBar1=3']},
    {name: 'Up after a mouse click on the timer slider is the volume\'s', mouse: 'TrackBar1', key: 'ArrowUp', clicks: ['TrackBar1', 'LeftVolBar=3']},
    // The browser's own zoom, which the page leaves alone.
    ...['+', '=', '-', '0'].map((key) => ({name: `Ctrl+${key} is the browser's`, key, modifiers: ['Control'], clicks: [], browsers: true})),
    // With Shift these are other keys, which the table does not have, and the browser keeps them.
    ...['q', 'p', 'ArrowUp', ' '].map((key) => ({name: `Shift+${key} is not ${key}`, key, modifiers: ['Shift'], clicks: [], browsers: true})),
    {name: 'q with the file menu open does nothing', menu: true, key: 'q', clicks: []},
    {name: 'q once Escape has closed the menu', key: 'q', clicks: ['Button1'], keepFocus: true},
];

describe('keys and clicks', () => {
    before(() => fresh());

    test('each key acts as its clicks do on the desktop', async (t) => {
        const script = new Script(session);
        await page.evaluate(() => {
            // After the page's own listener: whether it kept the key from the browser.
            addEventListener('keydown', (e) => { globalThis.lastKeyPrevented = e.defaultPrevented; });
        });
        for (const c of KEYS) {
            const name = c.name || `${c.key} acts as ${c.clicks.join(' ')}`;
            if (c.before) {
                await apply(page, c.before);
                script.add(...c.before);
            }
            if (c.focus) await page.evaluate((n) => document.getElementById(n).focus(), c.focus);
            else if (!c.keepFocus) await page.evaluate(() => document.activeElement && document.activeElement.blur());
            const clicks = [...c.clicks];
            if (c.mouse) {
                await page.click(`#${c.mouse}`);
                // A click on the track moves the slider where it lands.
                if (c.clicks[0] === c.mouse && c.mouse.startsWith('TrackBar')) {
                    clicks[0] = `${c.mouse}=${await page.evaluate((n) => document.getElementById(n).value, c.mouse)}`;
                }
            }
            if (c.menu) {
                await page.raw.keyboard.down('Alt');
                await page.raw.keyboard.press('f');
                await page.raw.keyboard.up('Alt');
                assert.equal(await page.evaluate(() => document.querySelector('#FileF1 + [role=menu]').hidden), false, `${name}: Alt+F opens the file menu`);
            }
            for (const m of c.modifiers || []) await page.raw.keyboard.down(m);
            await page.raw.keyboard.press(c.key);
            for (const m of c.modifiers || []) await page.raw.keyboard.up(m);
            if (c.menu) await page.raw.keyboard.press('Escape');
            if (clicks.includes('PlayBtn')) await playEnded(page);
            script.add(...clicks);
            const prevented = await page.evaluate(() => globalThis.lastKeyPrevented);
            if (c.browsers) assert.equal(prevented, false, `${name}: the page must not prevent it`);
            await script.expectForm(page, name);
        }
        t.diagnostic(`${KEYS.length} keys, then: ${script.steps.join(' ')}`);
    });

    // In a tab the window stays, so it must play again afterwards.
    test('終了 stops a play at once, and in a tab the window stays and plays again', async () => {
        await fresh();
        await page.click('#PlayBtn');
        assert.equal(await page.evaluate(() => globalThis.quarnel.form.playing()), true);
        await apply(page, ['Exit1']);
        assert.deepEqual(await page.evaluate(() => [globalThis.quarnel.form.playing(), document.getElementById('PlayBtn').disabled,
            document.getElementById('ProgressBar1').value]), [false, false, 0], 'stopped, PlayBtn back, no progress');
        await apply(page, ['PlayBtn']);
    });

    // The digits stop at 9 and 0 and the frequency at 35 and 20000 Hz; what shows follows.
    test('clicks past the ends of the digits and the frequency show the clamped values', async () => {
        await fresh();
        const script = new Script(session);
        let native;
        for (const clicks of [['Button7', 'Button7', 'Button7', 'Button7'], ['Button1', 'Button1', 'Button1'], ['Button2'], ['Button9']]) {
            await apply(page, clicks);
            script.add(...clicks);
            native = await script.expectForm(page, `after ${clicks.join(' ')}`);
        }
        assert.equal(native.frequency, 20000);
    });
});

// The accessibility tree as Chromium gives it to a screen reader: the nodes that are not ignored,
// each with the text it reads (its own text leaves, not those of named controls inside it) and
// its named or live descendants.
async function axTree() {
    const cdp = await page.raw.createCDPSession();
    const {nodes} = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const children = (n) => (n.childIds || []).map((id) => byId.get(id)).filter(Boolean);
    const text = (n) => children(n).map((c) => {
        if (c.role?.value === 'StaticText') return c.name?.value || '';
        return c.ignored || !c.name?.value ? text(c) : '';
    }).join('');
    const wrap = (n) => ({
        role: n.role?.value, name: n.name?.value ?? '', description: n.description?.value ?? '', value: n.value?.value,
        live: (n.properties || []).find((p) => p.name === 'live')?.value.value, text: text(n),
        descendants: () => children(n).flatMap((c) => [...(c.ignored ? [] : [wrap(c)]), ...wrap(c).descendants()]),
    });
    return nodes.filter((n) => !n.ignored).map(wrap);
}

const ROLES = {groupBox: 'group', button: 'button', trackBar: 'slider', progressBar: 'progressbar', paintBox: 'image',
    scaleMark: 'image', panel: 'group'};
const roleOf = (c) => c.kind === 'label' ? (c.readsValue ? 'status' : 'image') : ROLES[c.kind];

// The live regions' texts: what a screen reader would announce when one changes.
const liveTexts = (tree) => tree.filter((n) => n.live && n.live !== 'off').map((n) => n.text);

describe('accessibility', () => {
    before(() => fresh());

    test('every control is found by its Japanese name, with its description', async () => {
        const tree = await axTree();
        const controls = await page.evaluate(() => {
            const {layout, module: {ControlKind}} = globalThis.quarnel;
            // The kind by its name: an enum's value does not cross to node.
            return layout.controls.filter((c) => !c.hidden && c.accessibleName)
                .map((c) => ({...c, kind: Object.keys(ControlKind).find((k) => ControlKind[k] === c.kind)}));
        });
        assert.ok(controls.length >= 35, `${controls.length} named controls`);
        for (const c of controls) {
            const found = tree.filter((n) => n.name === c.accessibleName && n.role === roleOf(c));
            assert.equal(found.length, 1, `one ${roleOf(c)} named ${c.accessibleName} (${c.name}); found ${JSON.stringify(
                tree.filter((n) => n.name === c.accessibleName).map((n) => n.role))}`);
            assert.equal(found[0].description, c.description, `${c.name}'s description`);
        }
        // The web keys where the desktop's are the browser's own.
        const described = (name) => tree.find((n) => n.name === name && n.role === 'button').description;
        assert.match(described('２秒間発信'), /（キー: P \/ スペース）$/);
        assert.match(described('波形を４倍に拡大'), /（キー: \+（一段拡大））$/);
        assert.match(described('波形を等倍で表示'), /（キー: 0）$/);
        for (const name of ['音量', 'タイマーの秒数']) assert.equal(tree.find((n) => n.name === name && n.role === 'slider').value, 2, name);
    });

    test('the frequency, the digits and the zoom read their values, and one announcement tells each change', async () => {
        const read = (tree) => {
            const group = tree.find((n) => n.role === 'group' && n.name === '周波数');
            const named = (name) => tree.find((n) => n.name === name && n.role === 'status').text;
            return [
                group.descendants().find((d) => d.role === 'status' && d.name === '')?.text,
                ['万の位', '千の位', '百の位', '十の位', '一の位'].map(named).join(''),
                named('表示倍率'),
            ];
        };
        let tree = await axTree();
        assert.deepEqual(read(tree), ['440 Hz', '00440', '1 x'], 'the frequency group, the digits and the zoom');
        for (const [click, frequency, digits, zoom, announced] of [
            ['Button2', '1440 Hz', '01440', '1 x', '千の位 1、周波数 1440 Hz'],
            ['Button13', '1440 Hz', '01440', '4 x', '表示倍率 4 x'],
            ['Button1', '11440 Hz', '11440', '4 x', '万の位 1、周波数 11440 Hz'],
            // Past 20000 Hz: every digit that the clamp changes, then the frequency.
            ['Button1', '20000 Hz', '20000', '4 x', '万の位 2、千の位 0、百の位 0、十の位 0、周波数 20000 Hz'],
        ]) {
            const was = liveTexts(tree);
            await page.click(`#${click}`);
            tree = await axTree();
            assert.deepEqual(read(tree), [frequency, digits, zoom], `after ${click}`);
            const live = liveTexts(tree);
            const changed = live.filter((t, i) => t !== was[i]);
            assert.deepEqual(changed, [announced], `after ${click}, what the live regions announce`);
        }
    });
});

describe('focus', () => {
    before(() => fresh());

    // The ring's colour (style.css) must show across the middle of each side of the control,
    // within 4 px of its edge, inside or out, on the screen.
    const RING = [26, 95, 208].join();
    async function ringSides(name) {
        const r = await rectOf(name);
        const shot = decodePng(Buffer.from(await page.raw.screenshot()));
        const on = (x, y) => x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.at(x, y).join() === RING;
        const band = (from, to, at) => Array.from({length: to - from + 1}, (_, i) => at(from + i)).some(Boolean);
        const midX = Math.round(r.left + r.width / 2), midY = Math.round(r.top + r.height / 2);
        const left = Math.round(r.left), right = Math.round(r.left + r.width), top = Math.round(r.top), bottom = Math.round(r.top + r.height);
        const sides = {
            left: band(left - 4, left + 3, (x) => on(x, midY)), right: band(right - 4, right + 3, (x) => on(x, midY)),
            top: band(top - 4, top + 3, (y) => on(midX, y)), bottom: band(bottom - 4, bottom + 3, (y) => on(midX, y)),
        };
        return Object.keys(sides).filter((side) => !sides[side]);
    }

    test('Tab and Shift+Tab reach every button and slider in layout order, each with a visible ring', async () => {
        const expected = await page.evaluate(() => {
            const {layout, module: {ControlKind}} = globalThis.quarnel;
            return ['fit', ...[...document.querySelectorAll('#MainMenu1 .menu > button')].map((b) => b.id),
                ...layout.controls.filter((c) => !c.hidden && [ControlKind.button, ControlKind.trackBar].includes(c.kind)).map((c) => c.name)];
        });
        const reached = [];
        const unringed = [];
        for (let i = 0; i < expected.length; ++i) {
            await page.raw.keyboard.press('Tab');
            const id = await page.evaluate(() => document.activeElement.id);
            reached.push(id);
            const missing = await ringSides(id);
            if (missing.length) unringed.push(`${id}: ${missing.join(', ')}`);
        }
        assert.deepEqual(reached, expected, 'Tab');
        assert.deepEqual(unringed, [], 'the focus ring, where it is not the ring colour');
        const back = [];
        for (let i = 1; i < expected.length; ++i) {
            await page.raw.keyboard.down('Shift');
            await page.raw.keyboard.press('Tab');
            await page.raw.keyboard.up('Shift');
            back.push(await page.evaluate(() => document.activeElement.id));
        }
        assert.deepEqual(back, expected.slice(0, -1).reverse(), 'Shift+Tab');
    });
});

// The save picker is the one thing stood in for. It answers as the test plans and behaves as
// Chrome's does: the file picked (the suggested name, or another typed there) is created, or
// emptied if it exists, the moment it is picked. Its handle is a real one of the origin's private
// file system, so the page's own createWritable path runs.
function standInPicker() {
    window.picker = {calls: [], plan: [], downloads: []};
    // A download is a click on a link to the file.
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
        if (this.download) window.picker.downloads.push(this.download);
        return click.call(this);
    };
    window.showSaveFilePicker = async (options) => {
        window.picker.calls.push({options: JSON.parse(JSON.stringify(options)), inGesture: navigator.userActivation.isActive});
        const plan = window.picker.plan.shift() || {};
        if (plan.cancel) throw new DOMException('The user aborted a request.', 'AbortError');
        if (plan.refuse) throw new DOMException('Must be handling a user gesture to show a file picker.', plan.refuse);
        const folder = await navigator.storage.getDirectory();
        const handle = await folder.getFileHandle(plan.name || options.suggestedName, {create: true});
        const emptied = await handle.createWritable();
        await emptied.close();
        // Held by another writer, as a file another program has open.
        if (plan.held) window.picker.holder = await handle.createWritable({mode: 'exclusive'});
        return handle;
    };
}

const WAVE_TYPE = {description: 'WAVE（.wav）', accept: {'audio/wav': ['.wav']}};

describe('save: the name in the page first, then the picker', () => {
    let tab, script;
    before(async () => {
        const raw = await browser.newPage();
        raw.on('pageerror', (error) => pageErrors.push(String(error)));
        await raw.setViewport({width: 800, height: 700});
        await raw.evaluateOnNewDocument(standInPicker);
        tab = {raw, evaluate: (fn, ...args) => raw.evaluate(fn, ...args), click: (s) => raw.click(s), goto: (u) => raw.goto(u)};
        await openPage(tab, site.url);
        await tab.evaluate(async () => {
            const folder = await navigator.storage.getDirectory();
            for await (const name of folder.keys()) await folder.removeEntry(name);
            for (const [name, text] of [['notes.txt', 'notes'], ['x.WAV', 'old'], ['other.wav', 'other']]) {
                const w = await (await folder.getFileHandle(name, {create: true})).createWritable();
                await w.write(text);
                await w.close();
            }
        });
        // Wave 保存 is greyed until the first play.
        script = new Script(session);
        script.add(...TO_1000_HZ, 'PlayBtn');
        await apply(tab, script.steps);
    });
    after(() => tab && tab.raw.close());

    const message = () => tab.evaluate(() => {
        const box = document.querySelector('dialog.message[open]:not(.file-name)');
        return box ? {title: box.querySelector('.title').textContent, text: box.querySelector('p').textContent} : null;
    });
    // Every file of the private file system, by name, as base64.
    const files = () => tab.evaluate(async () => {
        const out = {};
        const folder = await navigator.storage.getDirectory();
        for await (const [name, handle] of folder.entries()) {
            const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
            let s = '';
            for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            out[name] = btoa(s);
        }
        return out;
    });
    const file = async (name) => Buffer.from((await files())[name] ?? '', 'base64');
    // Wave 保存, the name typed in the page's dialog (null: キャンセル), OK clicked, and the
    // picker's answer as planned.
    async function save(typed, plan) {
        if (plan) await tab.evaluate((p) => window.picker.plan.push(p), plan);
        await apply(tab, ['WaveS1']);
        await waitFor('the page to ask for the name', probe(tab, () => Boolean(document.querySelector('dialog.file-name[open]'))), 5000);
        const proposed = await tab.evaluate(() => document.querySelector('dialog.file-name input').value);
        if (typed === null) {
            await tab.click('dialog.file-name button[type=button]');
        } else {
            if (typed !== undefined) await tab.evaluate((t) => { document.querySelector('dialog.file-name input').value = t; }, typed);
            await tab.click('dialog.file-name button[value=ok]');
        }
        await waitFor('the save to finish or ask', probe(tab, () => !globalThis.quarnel.form.dialogOpen() ||
            Boolean(document.querySelector('dialog.message[open]:not(.file-name)'))), 10000);
        return {proposed, call: await tab.evaluate(() => window.picker.calls.at(-1))};
    }

    test('the proposed name goes to the picker, the file gets the native bytes, and saving again replaces it', async () => {
        const {proposed, call} = await save();
        assert.equal(proposed, '1000Hz.wav');
        assert.deepEqual(call.options, {suggestedName: '1000Hz.wav', types: [WAVE_TYPE], excludeAcceptAllOption: true});
        assert.equal(call.inGesture, true, 'the picker is asked within the OK click');
        script.add('WaveS1');
        const first = await file('1000Hz.wav');
        await script.expect((n) => first.equals(n.wave) ? '' : 'the saved bytes are not the native save\'s');
        assert.equal(await message(), null, 'no message');

        await apply(tab, ['LeftVolBar=10']);
        await save();
        assert.equal(await message(), null, 'no overwrite question: the picker asked it');
        script.add('LeftVolBar=10', 'WaveS1');
        const again = await file('1000Hz.wav');
        assert.ok(!again.equals(first), 'louder bytes');
        await script.expect((n) => again.equals(n.wave) ? '' : 'the file does not hold the new native bytes');
    });

    // The browser's dialog asked before it replaced other.wav, and emptied it at once: it gets
    // the tone rather than stay empty.
    test('another existing file picked in the browser\'s dialog gets the tone, not left empty', async () => {
        await save(undefined, {name: 'other.wav'});
        const saved = await file('other.wav');
        await script.expect((n) => saved.equals(n.wave) ? '' : 'other.wav does not hold the native bytes');
        assert.equal(await message(), null);
    });

    test('a cancel in either dialog saves nothing, and the window works on', async () => {
        for (const [typed, plan] of [[null, undefined], [undefined, {cancel: true}]]) {
            const before = await files();
            await save(typed, plan);
            assert.equal(await message(), null);
            assert.deepEqual(await files(), before);
            assert.deepEqual(await tab.evaluate(() => window.picker.downloads), [], 'nothing downloaded instead');
            await apply(tab, ['Button9']);
            script.add('Button9');
            await script.expectForm(tab, 'the window works on');
        }
    });

    test('a refused picker or a file that cannot be written gets a Japanese warning that says why', async () => {
        const cases = [
            {plan: {refuse: 'NotAllowedError'}, typed: 'refused.wav',
                why: '「refused.wav」に書き込む許可がありません。別の場所に保存してください。'},
            {plan: {name: 'held.wav', held: true}, typed: 'held.wav',
                why: '「held.wav」は他のプログラムが使っているため書き込めません。そのプログラムを閉じてから、もう一度保存してください。'},
        ];
        for (const c of cases) {
            await save(c.typed, c.plan);
            assert.deepEqual(await message(), {title: '警告', text: `ファイルを保存できませんでした。\n${c.typed}\n${c.why}`});
            await tab.click('dialog.message[open] button');
            await waitFor('the warning to close and the form to hear of it', probe(tab, () =>
                !document.querySelector('dialog.message[open]') && !globalThis.quarnel.form.dialogOpen()), 5000);
        }
    });
});

test('the pages threw nothing: every name the form sent is a control of the window', () => {
    assert.deepEqual(pageErrors, []);
});
