// @ts-check
// The page: finds the window that the build wrote into it from the layout table of the C++
// rules, hands every click, key, slider and timer to the form, and shows what the form says. It
// holds no rule of its own.
import createQuarnel from './quarnel.js';
import {WebAudioOutput} from './audio-output.js';
import {downloadFile, hasSavePicker, pickSaveFile, shareFile, canShareFiles, writePickedFile} from './save-file.js';
import {adoptWindow} from './window.js';
import {buildMenu} from './menu.js';
import {askName, showMessage} from './message-box.js';
import {fit, toggleFit} from './fit.js';

const query = new URLSearchParams(location.search);
/** @type {HTMLElement} */ (document.getElementById('fit')).addEventListener('click', toggleFit);
addEventListener('resize', fit);
// A tablet opens with the window filling the screen; the button turns it off.
if (matchMedia('(pointer: coarse)').matches) toggleFit();
const module = await createQuarnel({
    // The module that index.html has compiled while it streamed in.
    instantiateWasm(imports, receive) {
        /** @type {Promise<WebAssembly.Module>} */ (/** @type {any} */ (globalThis).quarnelWasm)
            .then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled)))
            .catch(failed);
        return {};
    },
}).catch((error) => {
    failed();
    throw error;
});

// Without the module there is no window: say so rather than leave the page with one that cannot act.
function failed() {
    /** @type {HTMLElement} */ (document.getElementById('failed')).hidden = false;
    /** @type {HTMLElement} */ (document.getElementById('window')).hidden = true;
}

const layout = module.layout();
/** @typedef {{interval: number, id: ReturnType<typeof setInterval> | 0}} Timer */
/** @type {Map<string, HTMLElement>} */
const controls = new Map();      // designer name -> element
/** @type {Map<string, Timer>} */
const timers = new Map();        // timer name -> {interval, id}; id 0 while it waits for the sound
/** @type {import('./save-file.js').SaveFilter | null} */
let saveFilter = null;           // the save dialog's, as the form asked for it
const canvas = adoptWindow(layout, controls);
const context2d = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', {alpha: false}));
const live = /** @type {HTMLElement} */ (document.getElementById('announce'));
// Unset only while the form is being made, when the face must not call back into it.
/** @type {import('./quarnel.js').Form} */
let form;
// One polite announcement of everything one click or key changed, each with its control's
// name ("千の位 1、周波数 1440 Hz"): the displays themselves stay quiet, or a screen reader would
// hear their bare values too.
/** @type {string[]} */
let announcing = [];
const menu = buildMenu(layout.menu, controls, (name) => form.click(name));
const texts = layout.messageBox;
// The page shows no access keys in its message boxes: "はい(&Y)" is "はい(Y)", answered by Y.
const yesNo = [texts.yes, texts.no].map((caption) => caption.replace('&', ''));
// The timers whose expiry ends a play.
const endTimers = new Set(layout.timers.filter((t) => t.endsPlay).map((t) => t.name));

// A control of the window by its designer name. Any other name is a fault of the page or the
// form, never to be passed over.
/** @param {string} name */
function control(name) {
    const el = controls.get(name);
    if (!el) throw new Error(`the window has no control named ${name}`);
    return el;
}

// The form's face: what the form shows, by designer name.
/** @type {import('./quarnel.js').FormFace} */
const face = {
    showValue(name, text) {
        const el = control(name);
        const shown = el.querySelector(':scope > .value') || el;
        if (shown.textContent === text) return;
        shown.textContent = text;
        if (form) announce(`${el.dataset.accessibleName} ${text}`);
    },
    setEnabled(name, enabled) {
        const el = control(name);
        if (el.getAttribute('role') === 'menuitem') el.setAttribute('aria-disabled', String(!enabled));
        else /** @type {HTMLButtonElement} */ (el).disabled = !enabled;
    },
    setValue(name, value, maximum) {
        // The bar is set at every tick, full or not: only a change reaches the page. The maximum
        // first, so that the value is not clamped to the old one.
        const el = control(name);
        if (el instanceof HTMLProgressElement) {
            if (el.max !== maximum) el.max = maximum;
            if (el.value !== value) el.value = value;
        } else {
            const slider = /** @type {HTMLInputElement} */ (el);
            if (Number(slider.max) !== maximum) slider.max = String(maximum);
            if (Number(slider.value) !== value) slider.value = String(value);
        }
    },
    setTimer(name, interval, armed) {
        clearInterval(timers.get(name)?.id);
        timers.delete(name);
        if (!armed) return;
        const timer = {interval, id: 0};
        timers.set(name, timer);
        // The play that this click starts opens the output only after this call.
        queueMicrotask(() => armWhenHeard(name, timer));
    },
    repaintView() {
        if (form) paintView();
    },
    closeWindow() {
        form.formClose();
        // Only a window the app opened itself may be closed: the installed app's. A tab stays.
        if (matchMedia('(display-mode: standalone)').matches || matchMedia('(display-mode: window-controls-overlay)').matches)
            window.close();
    },
    askSaveFileName(id, title, filterDescription, filterPattern, proposed) {
        saveFilter = {description: filterDescription, pattern: filterPattern};
        if (saveWay() === 'download') {
            // A download goes to the browser's download folder under the proposed name.
            queueMicrotask(() => form.answer(id, proposed));
            return;
        }
        // The name first, here: the browser's picker empties a file the moment it is picked, so
        // only a name the form's rules accept may reach it.
        askName(title, proposed).then((name) => form.answer(id, name));
    },
    showMessage(id, kind, title, text) {
        showMessage(title, text, kind === module.MessageKind.question ? yesNo : ['OK']).then((button) => form.answer(id, button === 0));
    },
    // The picker asks before it replaces a file; a download or a share never replaces one.
    fileExists() {
        return false;
    },
    storeFile(id, name, view) {
        const bytes = new Uint8Array(view);  // a copy: the view is the module's memory
        switch (saveWay()) {
            case 'picker':
                // Still within the activation of the OK that named the file.
                pickSaveFile(name, /** @type {import('./save-file.js').SaveFilter} */ (saveFilter)).then((choice) => choice ? writePickedFile(choice, bytes) : '', (error) => error.message)
                    .then((failure) => form.answer(id, failure));
                return;
            case 'share':
                shareFile(name, bytes).then((failure) => form.answer(id, failure));
                return;
            default:
                downloadFile(name, bytes);
                // No name: the browser gives the file another one where one is taken already
                // ("1000Hz(1).wav"), and the page never learns which.
                showNote('WAVE ファイルをダウンロードしました。ブラウザのダウンロード フォルダにあります。');
                queueMicrotask(() => form.answer(id, ''));
        }
    },
};

const output = new WebAudioOutput((event, handle, id) => form && form.notify(module.DeviceEvent[event], handle, id));
form = new module.Form(face, output);
openLink();
paintView();
connectControls();
addEventListener('pagehide', () => form.formClose());
// The module has the window now: the start image goes, the controls act.
document.querySelector('#ClientArea img.start')?.remove();
for (const id of ['window', 'toolbar']) /** @type {HTMLElement} */ (document.getElementById(id)).inert = false;
document.documentElement.classList.remove('linked');
document.documentElement.dataset.ready = 'true';
// Once the page has loaded every file, so that the service worker finds them in the HTTP cache.
registerServiceWorker();

// The form as the rules see it, for the page's tests.
if (query.has('test')) Object.assign(globalThis, {quarnel: {form, controls, layout, module}});

/** @param {string} text */
function announce(text) {
    if (announcing.length === 0) queueMicrotask(() => {
        live.textContent = announcing.join('、');
        announcing = [];
    });
    announcing.push(text);
}

// A play is heard a little after its click: its timers count from its first audible frame, so
// that two seconds sound two seconds and the bar fills with the sound.
// The end timer sets the end on the output's clock too, where it falls on its frame.
/**
 * @param {string} name
 * @param {Timer} timer
 * @param {number | null} since
 */
function armWhenHeard(name, timer, since = null) {
    if (timers.get(name) !== timer) return;
    const heard = output.heard();
    if (heard) {
        heard.then((startTime) => armWhenHeard(name, timer, startTime));
        return;
    }
    if (endTimers.has(name)) output.endAfter(timer.interval, since);
    timer.id = setInterval(() => fireTimer(name, timer), timer.interval);
}

// A play whose clock stands still at its end has lost its sound server, and is told so in a
// moment: its end waits for that, or for the clock to move on.
/**
 * @param {string} name
 * @param {Timer} timer
 */
function fireTimer(name, timer) {
    if (timers.get(name) !== timer) return;
    if (endTimers.has(name) && output.clockStands()) setTimeout(() => fireTimer(name, timer), 50);
    else form.timerFired(name);
}

// Where a save goes: the browser's save picker; the share sheet in a home-screen app, which
// cannot download (a blob download would navigate the app away); else a download.
function saveWay() {
    if (hasSavePicker()) return 'picker';
    const standalone = /** @type {{standalone?: boolean}} */ (navigator).standalone === true || matchMedia('(display-mode: standalone)').matches;
    return standalone && canShareFiles() ? 'share' : 'download';
}

// A short word in the page where the browser itself may show nothing.
/** @param {string} text */
function showNote(text) {
    const note = /** @type {HTMLElement} */ (document.getElementById('note'));
    note.textContent = text;
    note.hidden = false;
}

function paintView() {
    const rgba = form.viewImage();
    context2d.putImageData(new ImageData(new Uint8ClampedArray(rgba), canvas.width, canvas.height), 0, 0);
}

// A link for the class: ?f=HZ&v=VOL opens the page at that tone. The form clamps the frequency
// as the digits do, the volume stays within its slider. Full-width digits, as typed with the IME
// on, are digits; anything but a whole number is ignored, and goes from the address at once, so
// that the link handed on is the tone on screen.
function openLink() {
    const url = new URL(location.href);
    /** @param {string} key */
    const whole = (key) => {
        if (!query.has(key)) return null;
        const text = (query.get(key) ?? '').normalize('NFKC').trim();
        if (/^-?\d+$/.test(text)) {
            if (text !== query.get(key)) url.searchParams.set(key, text);
            return Number(text);
        }
        url.searchParams.delete(key);
        return null;
    };
    const hz = whole('f');
    if (hz !== null) form.setFrequency(Math.max(-1e9, Math.min(1e9, hz)));
    const volume = whole('v');
    const slider = /** @type {HTMLInputElement} */ (control('LeftVolBar'));
    if (volume !== null) {
        slider.value = String(volume);  // the range input clamps to its own minimum and maximum
        form.sliderMoved('LeftVolBar', Number(slider.value));
    }
    if (url.href !== location.href) history.replaceState(history.state, '', url);
}

// The address follows the tone on screen, so that it can be handed to the class as it stands.
function followAddress() {
    const url = new URL(location.href);
    url.searchParams.set('f', String(form.frequency()));
    url.searchParams.set('v', /** @type {HTMLInputElement} */ (control('LeftVolBar')).value);
    if (url.href !== location.href) history.replaceState(history.state, '', url);
}

function connectControls() {
    for (const c of layout.controls) {
        const el = /** @type {HTMLInputElement} */ (control(c.name));
        if (c.kind === module.ControlKind.button) el.addEventListener('click', () => { form.click(c.name); followAddress(); });
        if (c.kind === module.ControlKind.trackBar) el.addEventListener('input', () => { form.sliderMoved(c.name, Number(el.value)); followAddress(); });
    }
    addEventListener('keydown', onKey);
    keepFocusFromPointer();
}

// The table's keys act as their controls, except where the browser or a focused control owns
// the key: Ctrl with +, - and 0 stays the browser's zoom, and the form says which keys a focused
// window control keeps (Space for a button, the arrows for a slider). The menu's and the
// dialogs' own buttons keep their keys as anywhere on the web.
/** @param {KeyboardEvent} event */
function onKey(event) {
    if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey) return;
    if (document.querySelector('dialog[open]') || menu.isOpen()) return;
    const el = /** @type {HTMLElement | null} */ (document.activeElement);
    const control = el && el.closest('#ClientArea') ? el.dataset.control || '' : '';
    if (!control && el && el !== document.body && (el.localName === 'button' || el.localName === 'input')) return;
    const key = keyName(event);
    if (key && form.keyPress(key, control)) {
        event.preventDefault();
        followAddress();
    }
}

// A pointer leaves no focus on a button or a slider, as on the desktop, whose controls take
// none: after a click Space still plays and the arrows still change the volume and the timer.
// The keyboard reaches them with Tab.
function keepFocusFromPointer() {
    addEventListener('mousedown', (event) => {
        const target = /** @type {Element} */ (event.target);
        if (event.button === 0 && target.closest('button') && !target.closest('dialog')) event.preventDefault();
    }, true);
    const sliders = /** @type {NodeListOf<HTMLInputElement>} */ (document.querySelectorAll('#ClientArea input[type=range]'));
    for (const slider of sliders) {
        let hadFocus = false;
        slider.addEventListener('pointerdown', () => { hadFocus = document.activeElement === slider; });
        const release = () => {
            if (!hadFocus && document.activeElement === slider) slider.blur();
        };
        slider.addEventListener('pointerup', release);
        slider.addEventListener('change', release);
    }
}

/** @param {KeyboardEvent} event */
function keyName(event) {
    /** @type {Record<string, string>} */
    const named = {' ': 'Space', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right'};
    const key = named[event.key] ?? (event.key.length !== 1 ? '' : /[a-z]/i.test(event.key) ? event.key.toUpperCase() : event.key);
    // With Shift a letter, an arrow or Space is another key, as on the desktop; a sign typed with
    // Shift ("+" on most layouts) is that sign.
    if (key && event.shiftKey && (event.key in named || /[a-z]/i.test(event.key))) return `Shift+${key}`;
    return key;
}

function registerServiceWorker() {
    if (!('serviceWorker' in navigator)) return;
    const updating = Boolean(navigator.serviceWorker.controller);
    let used = false;
    addEventListener('pointerdown', () => { used = true; }, {once: true, capture: true});
    addEventListener('keydown', () => { used = true; }, {once: true, capture: true});
    // A new version took over: show it now if nobody has touched this page yet, else at the
    // next visit.
    navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (updating && !used) location.reload();
    });
    // The page works without it, only not offline.
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('service worker not registered:', error));
}
