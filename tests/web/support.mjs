// What the browser tests share: a scratch folder whose processes end with it, the site served
// on loopback, a private PulseAudio server with a null sink and a recorder on its monitor, an
// Xvfb display, and the three browser engines behind one small page interface.
import {spawn, spawnSync} from 'node:child_process';
import {once} from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const SITE = process.env.QUARNEL_SITE || path.join(ROOT, 'build/web/site');
export const TEST_FILES = process.env.QUARNEL_WEB_TEST_FILES || path.join(ROOT, 'build/web/tests/web');
export const RATE = 44100;
// The client side of the private server, as the C++ and Python tests use it.
const PULSE_CLIENT = path.join(ROOT, 'tests/support/pulse-client');
// What the tests of every language share about recordings (tests/support/recording.json).
const RECORDING = JSON.parse(fs.readFileSync(path.join(ROOT, 'tests/support/recording.json'), 'utf8'));
// 440 Hz to 1000 Hz, a tone that no slipped, repeated or half-filled stretch passes for.
export const TO_1000_HZ = RECORDING.toThousandHertz;

export async function waitFor(what, predicate, timeoutMs = 10000, watch = []) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const result = await predicate();
        if (result) return result;
        for (const proc of watch) {
            if (proc.exitCode !== null || proc.signalCode !== null) {
                throw new Error(`${proc.name} ended (${proc.exitCode ?? proc.signalCode}) while waiting for ${what}\n${proc.log()}`);
            }
        }
        if (Date.now() >= deadline) throw new Error(`timed out after ${timeoutMs / 1000} s waiting for ${what}`);
        await sleep(20);
    }
}

// page.evaluate for waitFor: false while the page is between two documents, as after a reload.
export function probe(page, fn) {
    return () => page.evaluate(fn).catch((error) => {
        if (/destroyed|navigat|detached|discarded|no such (window|frame)/i.test(String(error))) return false;
        throw error;
    });
}

export class Session {
    constructor() {
        // Unix socket paths must stay short.
        const base = os.tmpdir().length < 40 ? os.tmpdir() : '/tmp';
        this.folder = fs.mkdtempSync(path.join(base, 'quarnel-web-'));
        this.procs = [];
        this.closers = [];
    }

    path(...parts) {
        return path.join(this.folder, ...parts);
    }

    // A child in its own process group, its output in a log file.
    start(name, argv, env, extraFds = []) {
        const logPath = this.path(`${name}.log`);
        const log = fs.openSync(logPath, 'w');
        const proc = spawn(argv[0], argv.slice(1), {env, stdio: ['ignore', log, log, ...extraFds], detached: true});
        fs.closeSync(log);
        proc.name = name;
        proc.log = () => fs.existsSync(logPath) ? fs.readFileSync(logPath, 'utf8') : '';
        this.procs.push(proc);
        return proc;
    }

    onClose(fn) {
        this.closers.push(fn);
    }

    async close() {
        for (const fn of this.closers.reverse()) await fn().catch(() => {});
        for (const proc of this.procs.reverse()) await stopProcess(proc);
        fs.rmSync(this.folder, {recursive: true, force: true});
    }

    // The environment without anything that reaches the user's own desktop or sound.
    baseEnv() {
        const env = {...process.env};
        for (const v of ['DISPLAY', 'WAYLAND_DISPLAY', 'XAUTHORITY', 'DBUS_SESSION_BUS_ADDRESS', 'PULSE_SERVER']) delete env[v];
        const runtime = this.path('runtime');
        fs.mkdirSync(runtime, {recursive: true, mode: 0o700});
        env.XDG_RUNTIME_DIR = runtime;
        env.HOME = this.path('home');
        fs.mkdirSync(env.HOME, {recursive: true});
        env.PULSE_SERVER = 'unix:' + this.path('no-pulse');
        return env;
    }

    // Xvfb on a display number it picks itself.
    async xvfb(screen = '1280x800x24') {
        const proc = this.start('xvfb', ['Xvfb', '-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
            this.baseEnv(), ['pipe']);
        let text = '';
        proc.stdio[3].setEncoding('utf8');
        proc.stdio[3].on('data', (chunk) => { text += chunk; });
        await waitFor('Xvfb to report its display number on -displayfd', () => text.includes('\n'), 15000, [proc]);
        return {DISPLAY: ':' + text.trim()};
    }

    async pulse(sink = 'quarnel_test') {
        return PulseServer.start(this, sink);
    }

    // The site at /, the tests' own files at /test/, on a port of loopback picked by the system.
    // The port is kept when a site is served again, so that the browser sees the same origin.
    // `site.requests` lists the paths asked for; `hold(path)` may delay an answer until it resolves.
    async serve(root = SITE, port = 0, {hold = () => null} = {}) {
        const requests = [];
        const server = http.createServer(async (request, response) => {
            const url = new URL(request.url, 'http://localhost');
            requests.push(url.pathname);
            await hold(url.pathname);
            let file;
            if (url.pathname.startsWith('/test/')) {
                const name = url.pathname.slice('/test/'.length);
                file = fs.existsSync(path.join(ROOT, 'tests/web/pages', name))
                    ? path.join(ROOT, 'tests/web/pages', name) : path.join(TEST_FILES, name);
            } else {
                file = path.join(root, url.pathname === '/' ? 'index.html' : url.pathname);
            }
            if (![ROOT, root, TEST_FILES].some((dir) => file.startsWith(dir + path.sep))) file = '';
            fs.readFile(file, (error, data) => {
                if (error) {
                    response.writeHead(404);
                    response.end();
                    return;
                }
                response.writeHead(200, {'Content-Type': contentType(file), 'Cache-Control': 'no-cache'});
                response.end(data);
            });
        });
        server.listen(port, '127.0.0.1');
        await once(server, 'listening');
        const site = {
            port: server.address().port,
            url: `http://127.0.0.1:${server.address().port}/`,
            requests,
            running: true,
            stop: async () => {
                if (!site.running) return;
                site.running = false;
                server.closeAllConnections();
                await new Promise((resolve) => server.close(resolve));
            },
        };
        this.onClose(site.stop);
        return site;
    }
}

function contentType(file) {
    const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
        '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
        '.png': 'image/png', '.svg': 'image/svg+xml'};
    return types[path.extname(file)] || 'application/octet-stream';
}

async function stopProcess(proc, timeoutMs = 5000) {
    if (proc.exitCode === null && proc.signalCode === null) {
        const exited = once(proc, 'exit');
        proc.kill('SIGTERM');
        const done = await Promise.race([exited.then(() => true), sleep(timeoutMs).then(() => false)]);
        if (!done) proc.kill('SIGKILL');
    }
    // Whatever it left in its group.
    try {
        process.kill(-proc.pid, 'SIGKILL');
    } catch (error) {
        // The group is gone already.
    }
}

// The environment that makes a client reach the private server in `folder`.
function pulseClientEnv(folder) {
    const r = spawnSync(PULSE_CLIENT, [folder], {encoding: 'utf8', timeout: 10000});
    if (r.status !== 0) throw new Error(`${PULSE_CLIENT} ${folder}: ${r.stderr}`);
    return Object.fromEntries(r.stdout.split('\n').filter((line) => line.includes('='))
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

export class PulseServer {
    static async start(session, sink) {
        const p = new PulseServer();
        p.session = session;
        p.sink = sink;
        const folder = session.path('pulse');
        p.folder = folder;
        p.env = pulseClientEnv(folder);
        p.proc = session.start('pulseaudio', [path.join(ROOT, 'tests/support/private-pulse'), folder, sink], session.baseEnv());
        await waitFor('the private PulseAudio server to answer', () => p.pactl(['info'], false) !== null, 15000, [p.proc]);
        p.pactl(['set-default-sink', sink]);
        return p;
    }

    pactl(args, check = true) {
        const r = spawnSync(PULSE_CLIENT, [this.folder, 'pactl', ...args], {env: this.session.baseEnv(), encoding: 'utf8', timeout: 10000});
        if (r.status !== 0) {
            if (check) throw new Error(`pactl ${args.join(' ')}: ${r.stderr}`);
            return null;
        }
        return r.stdout;
    }

    // Records the sink's monitor. An idle null sink has rendered up to two seconds ahead and its
    // monitor delivers only what it renders from now on, so play only once data has come.
    async startRecording() {
        this.raw = this.session.path(`recording-${Date.now()}.raw`);
        this.recorder = this.session.start('parecord', [PULSE_CLIENT, this.folder, 'record', this.sink, this.raw], this.session.baseEnv());
        await waitFor(`the first data from ${this.sink}.monitor`, () => this.recordedFrames() > 0, 10000, [this.recorder]);
    }

    recordedFrames() {
        try {
            return Math.floor(fs.statSync(this.raw).size / 4);
        } catch (error) {
            return 0;
        }
    }

    recording() {
        const bytes = fs.readFileSync(this.raw);
        const frames = Math.floor(bytes.length / 4);
        return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + frames * 4));
    }

    // Until the recording holds sound followed by this much silence: what played has arrived.
    async waitForSoundToEnd(silenceMs = 300, timeoutMs = 15000) {
        const silent = Math.round(silenceMs * RATE / 1000) * 2;
        await waitFor(`${silenceMs} ms of silence after the sound at ${this.sink}.monitor`, () => {
            const r = this.recording();
            let last = -1;
            for (let i = r.length - 1; i >= 0; --i) {
                if (r[i] !== 0) {
                    last = i;
                    break;
                }
            }
            return last >= 0 && r.length - 1 - last >= silent;
        }, timeoutMs, [this.recorder]);
    }

    async stopRecording() {
        await stopProcess(this.recorder);
        return this.recording();
    }

    // To the server itself (private-pulse becomes it): SIGKILL loses it, SIGSTOP stalls it.
    signal(name) {
        if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill(name);
    }
}

// Where the played samples (interleaved stereo) lie in the recording: the recording's first
// sound is matched to the model's wave, and from there every sample must have arrived unchanged.
// The monitor may miss the first frames of a stream, at most maxDroppedFrames. `whole`: all of
// the stream must be there; else a prefix of it, the sound stopped there and only silence
// follows. Gives the recording's frame where the stream starts (start), the frames the monitor
// missed (droppedFrames), the frames recorded bit for bit (frames) and the stream's frame where
// they end (end); or an error.
export function alignRecording(recording, played, {whole = true, maxDroppedFrames = 4410} = {}) {
    let first = recording.findIndex((v) => v !== 0);
    if (first < 0) return {error: 'the recording is silent'};
    first -= first % 2;
    const frames = played.length / 2;
    const show = (a, at) => Array.from(a.subarray(Math.max(0, at - at % 2 - 4), at - at % 2 + 8)).join(' ');
    let best = null;
    for (let k = 0; k <= Math.min(maxDroppedFrames, frames - 1); ++k) {
        if (played[2 * k] !== recording[first] || played[2 * k + 1] !== recording[first + 1]) continue;
        // Silence before the first sound may be the stream's own start (the sine begins at 0).
        let back = 0;
        while (back < k && first - 2 * (back + 1) >= 0 && played[2 * (k - back - 1)] === 0 &&
               played[2 * (k - back - 1) + 1] === 0 && recording[first - 2 * (back + 1)] === 0) ++back;
        const start = first - 2 * back;
        const from = k - back;
        let n = 0;
        while (start + n < recording.length && 2 * from + n < played.length && recording[start + n] === played[2 * from + n]) ++n;
        n -= n % 2;
        if (n < 2 * 64) continue;  // a chance match of a few frames
        const found = {start: start / 2, droppedFrames: from, frames: n / 2, end: from + n / 2};
        const missing = 2 * from + n < played.length;
        let error = '';
        if (whole && missing && start + n >= recording.length) {
            error = `the recording ends ${frames - found.end} frames before the stream does`;
        } else if (whole && missing) {
            error = `the recording differs from the stream at frame ${found.end} of the stream ` +
                `(recorded ${show(recording, start + n)}; the stream ${show(played, 2 * from + n)})`;
        } else {
            const loud = recording.subarray(start + n).findIndex((v) => v !== 0);
            if (loud >= 0) {
                error = `after ${found.frames} frames of the stream the recording has sound that is not the stream's ` +
                    `(recorded ${show(recording, start + n)}; the stream ${show(played, 2 * from + n)}), ` +
                    `${loud >> 1} frames later`;
            }
        }
        if (!error) return found;
        if (!best || best.frames < found.frames) best = {...found, error};
    }
    if (best) return {error: `${best.error}; the monitor missed the first ${best.droppedFrames} frames`};
    // Say where in the stream the recording starts, if it does, so that a start that lost more
    // than allowed shows how much it lost.
    const later = maxDroppedFrames < frames - 1 ? alignRecording(recording, played, {whole, maxDroppedFrames: frames - 1}) : null;
    const where = later && !later.error ? `: it is frame ${later.droppedFrames} (${(later.droppedFrames / 44100).toFixed(3)} s), ` +
        `and ${later.frames} frames from there are the stream's` : '';
    return {error: `the recording's first sound (${recording[first]}, ${recording[first + 1]}) is not in the first ` +
        `${maxDroppedFrames} frames of the stream${where}${describeBreak(recording, played, first)}`};
}

// A sound that starts as the stream does and breaks off soon after: how many frames came, how
// long the silence is, and at which of the stream's frames the sound goes on. An output that
// skips after a late start shows here as a short run, a gap and a jump.
function describeBreak(recording, played, first) {
    const frames = played.length / 2;
    const runFrom = (r, p) => {
        let n = 0;
        while (r + 2 * n + 1 < recording.length && p + n < frames && recording[r + 2 * n] === played[2 * (p + n)] &&
               recording[r + 2 * n + 1] === played[2 * (p + n) + 1]) ++n;
        return n;
    };
    for (let k = 0; k < Math.min(frames, 4410); ++k) {
        const n = runFrom(first, k);
        if (n < 4) continue;
        let gap = 0;
        const after = first + 2 * n;
        while (after + 2 * gap + 1 < recording.length && recording[after + 2 * gap] === 0 && recording[after + 2 * gap + 1] === 0) ++gap;
        const resume = after + 2 * gap;
        if (!gap || resume >= recording.length) continue;
        for (let c = Math.max(0, k + n - 4410); c < Math.min(frames, k + n + 4410); ++c) {
            if (runFrom(resume, c) >= 64) {
                return `; its first ${n} frames are the stream's from frame ${k}, then ${gap} frames are silent, ` +
                    `and it goes on with the stream's frame ${c} (${c - k - n} frames on)`;
            }
        }
    }
    return '';
}

export function base64ToInt16(text) {
    const bytes = Buffer.from(text, 'base64');
    return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
}

async function freePort() {
    const server = net.createServer();
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    const port = server.address().port;
    await new Promise((resolve) => server.close(resolve));
    return port;
}

function findProgram(names, setting) {
    if (process.env[setting]) return process.env[setting];
    for (const name of names) {
        for (const dir of (process.env.PATH || '').split(':')) {
            const candidate = path.join(dir, name);
            if (dir && fs.existsSync(candidate)) return candidate;
        }
    }
    throw new Error(`none of ${names.join(', ')} is on PATH (scripts/deps installs it), nor set in ${setting}`);
}

const asRoot = process.getuid?.() === 0;

// The engines, each opened as {name, page} where page has goto(url), evaluate(fn, ...args),
// click(selector), downloads (a folder) and close(); and input as a user gives it, at a point of
// the viewport in CSS pixels: mouseClick(x, y, count), press(key, ...modifiers) and type(text),
// keys by puppeteer's names ('q', 'Space', 'ArrowUp', 'Shift'); setScale({width, height, scale})
// sizes the viewport at that device pixel ratio.
export const ENGINES = (process.env.QUARNEL_WEB_ENGINES || 'chromium firefox webkit').split(' ').filter(Boolean);

export async function openBrowser(engine, session, {env = {}} = {}) {
    const downloads = session.path(`downloads-${engine}`);
    fs.mkdirSync(downloads, {recursive: true});
    if (engine === 'chromium') return openChromium(session, env, downloads);
    if (engine === 'firefox') return openFirefox(session, env, downloads);
    if (engine === 'webkit') return openWebKit(session, env, downloads);
    throw new Error(`no engine ${engine}`);
}

// A browser command that has not answered by then will not: puppeteer's own 180 s let one hung
// command eat most of a test's time before it said which command hung.
const PROTOCOL_TIMEOUT_MS = 60000;

function puppeteerPage(browser, page, downloads) {
    const wrapper = {
        browser,
        raw: page,
        downloads,
        goto: (url) => page.goto(url, {waitUntil: 'load'}),
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        click: (selector) => page.click(selector),
        close: () => browser.close(),
        mouseClick: (x, y, count = 1) => page.mouse.click(x, y, {count}),
        press: async (key, ...modifiers) => {
            for (const m of modifiers) await page.keyboard.down(m);
            await page.keyboard.press(key);
            for (const m of modifiers.reverse()) await page.keyboard.up(m);
        },
        type: (text) => page.keyboard.type(text),
        setScale: ({width, height, scale}) => page.setViewport({width, height, deviceScaleFactor: scale}),
    };
    return wrapper;
}

async function openChromium(session, env, downloads) {
    // Without the background-networking flags Chromium keeps trying to reach its servers, which
    // this closed network refuses. Puppeteer mutes the audio by default: not here.
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${session.path('chromium-profile')}`];
    if (asRoot) args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: findProgram(['chromium'], 'QUARNEL_CHROMIUM'),
        headless: true,
        args,
        ignoreDefaultArgs: ['--mute-audio'],
        protocolTimeout: PROTOCOL_TIMEOUT_MS,
        env: {...session.baseEnv(), ...env},
    });
    session.onClose(() => browser.close());
    const context = browser.defaultBrowserContext();
    const page = (await browser.pages())[0] || await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
    return {name: 'chromium', page: puppeteerPage(browser, page, downloads)};
}

async function openFirefox(session, env, downloads) {
    const browser = await puppeteer.launch({
        browser: 'firefox',
        protocol: 'webDriverBiDi',
        executablePath: findProgram(['firefox-esr', 'firefox'], 'QUARNEL_FIREFOX'),
        headless: true,
        userDataDir: session.path('firefox-profile'),
        protocolTimeout: PROTOCOL_TIMEOUT_MS,
        env: {...session.baseEnv(), ...env},
        extraPrefsFirefox: {
            // Downloads go to our folder without asking.
            'browser.download.dir': downloads,
            'browser.download.folderList': 2,
            'browser.download.useDownloadDir': true,
            'browser.download.always_ask_before_handling_new_types': false,
            'browser.download.start_downloads_in_tmp_dir': false,
        },
    });
    session.onClose(() => browser.close());
    const page = (await browser.pages())[0] || await browser.newPage();
    return {name: 'firefox', page: puppeteerPage(browser, page, downloads)};
}

// WebKitGTK through its own W3C WebDriver, spoken to over plain HTTP.
async function openWebKit(session, env, downloads) {
    const display = await session.xvfb();
    const port = await freePort();
    // GLib's download folder, which MiniBrowser saves to; unset it is the home folder.
    const config = session.path('webkit-config');
    fs.mkdirSync(config, {recursive: true});
    fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    const driverEnv = {...session.baseEnv(), ...display, ...env, XDG_CONFIG_HOME: config};
    const driver = session.start('webkitwebdriver', [findProgram(['WebKitWebDriver'], 'QUARNEL_WEBKIT_DRIVER'), `--port=${port}`], driverEnv);
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver to answer', async () => {
        try {
            return (await fetch(`${base}/status`)).ok;
        } catch (error) {
            return false;
        }
    }, 15000, [driver]);
    const call = async (method, url, body) => {
        const response = await fetch(base + url, {method, headers: {'Content-Type': 'application/json'},
            body: body === undefined ? undefined : JSON.stringify(body)});
        const json = await response.json();
        if (!response.ok) throw new Error(`WebDriver ${method} ${url}: ${JSON.stringify(json.value)}`);
        return json.value;
    };
    const miniBrowser = process.env.QUARNEL_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
    const created = await call('POST', '/session', {capabilities: {alwaysMatch: {
        'webkitgtk:browserOptions': {binary: miniBrowser, args: ['--automation']}}}});
    const id = created.sessionId;
    const close = async () => {
        await call('DELETE', `/session/${id}`).catch(() => {});
    };
    session.onClose(close);
    await call('POST', `/session/${id}/timeouts`, {script: 60000, pageLoad: 60000});
    const page = {
        downloads,
        goto: (url) => call('POST', `/session/${id}/url`, {url}),
        evaluate: async (fn, ...args) => {
            const script = `const done = arguments[arguments.length - 1];
                Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
                    .then((value) => done({value}), (error) => done({error: String(error && error.stack || error)}));`;
            const result = await call('POST', `/session/${id}/execute/async`, {script, args});
            if (result && result.error) throw new Error(result.error);
            return result ? result.value : undefined;
        },
        click: async (selector) => {
            const element = await call('POST', `/session/${id}/element`, {using: 'css selector', value: selector});
            // The W3C web element identifier.
            const ref = element['element-6066-11e4-a52e-4f735466cecf'];
            if (!ref) throw new Error(`no element for ${selector}: ${JSON.stringify(element)}`);
            await call('POST', `/session/${id}/element/${ref}/click`, {});
        },
        close,
        mouseClick: async (x, y, count = 1) => {
            const clicks = Array.from({length: count}, () => [{type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]).flat();
            await call('POST', `/session/${id}/actions`, {actions: [{type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'},
                actions: [{type: 'pointerMove', x, y, origin: 'viewport', duration: 0}, ...clicks]}]});
            await call('DELETE', `/session/${id}/actions`);
        },
        press: async (key, ...modifiers) => {
            const k = [...modifiers, key].map(webDriverKey);
            await call('POST', `/session/${id}/actions`, {actions: [{type: 'key', id: 'keyboard', actions: [
                ...k.map((value) => ({type: 'keyDown', value})), ...k.reverse().map((value) => ({type: 'keyUp', value}))]}]});
            await call('DELETE', `/session/${id}/actions`);
        },
        type: async (text) => {
            await call('POST', `/session/${id}/actions`, {actions: [{type: 'key', id: 'keyboard',
                actions: [...text].flatMap((value) => [{type: 'keyDown', value}, {type: 'keyUp', value}])}]});
        },
        // WebKitGTK takes the scale from GDK_SCALE at its start, in whole numbers only.
        setScale: async ({width, height, scale}) => {
            if (scale !== 1) throw new Error(`WebKitGTK has no display scale of ${scale} here`);
            await call('POST', `/session/${id}/window/rect`, {width, height});
        },
    };
    return {name: 'webkit', page};
}

// A key of puppeteer's names as WebDriver's key codes give it.
function webDriverKey(key) {
    const codes = {' ': '\uE00D', Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Backspace: '\uE003', End: '\uE010',
        ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
        Shift: '\uE008', Control: '\uE009', Alt: '\uE00A'};
    return codes[key] || key;
}
