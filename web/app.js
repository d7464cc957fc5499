// Starts the page: the service worker, the module, and the window's rules wired to the page.
// The page shows the waveform view and the play button so far; the other controls come from
// the layout table next.
import createQuarnel from './quarnel.js';
import {WebAudioOutput} from './audio-output.js';

registerServiceWorker();

const module = await createQuarnel();
const canvas = document.getElementById('PaintBox1');
const context2d = canvas.getContext('2d');
const timers = new Map();
let form = null;

// The form speaks to the page only through this face, by the controls' designer names.
const face = {
    setCaption: (control, text) => setText(control, text),
    showValue: (control, text) => setText(control, text),
    setEnabled: (control, enabled) => {
        const element = document.getElementById(control);
        if (element && 'disabled' in element) element.disabled = !enabled;
    },
    setValue: () => {},
    setMaximum: () => {},
    setTimer: (timer, intervalMs, armed) => {
        clearInterval(timers.get(timer));
        timers.delete(timer);
        if (armed) timers.set(timer, setInterval(() => form && form.timerFired(timer), intervalMs));
    },
    repaintView: () => {
        // Before the form exists (its creation draws the view), the next frame draws it.
        if (!form) {
            requestAnimationFrame(() => face.repaintView());
            return;
        }
        const image = new ImageData(new Uint8ClampedArray(form.viewPixels()), form.viewWidth(), form.viewHeight());
        context2d.putImageData(image, 0, 0);
    },
    closeWindow: () => window.close(),
    // Modal as on the desktop; the answers wait until the form's call has returned.
    warning: (id, text) => { alert(text); queueMicrotask(() => form.answerDone(id)); },
    information: (id, text) => { alert(text); queueMicrotask(() => form.answerDone(id)); },
    askYesNo: (id, text) => { const yes = confirm(text); queueMicrotask(() => form.answerYesNo(id, yes)); },
    askSaveFileName: (id) => queueMicrotask(() => form.answerName(id, null)),
    fileExists: () => false,
    storeFile: (id) => queueMicrotask(() => form.answerStored(id, '')),
};

function setText(control, text) {
    const element = document.getElementById(control);
    if (element) element.textContent = text;
}

const output = new WebAudioOutput((event, handle, id) => form && form.deviceNotification(event, handle, id));
form = new module.Form(face, output);

// Clicks reach the form in the user's gesture: the sound output starts only from one.
document.getElementById('PlayBtn').addEventListener('click', () => form.click('PlayBtn'));
document.getElementById('PlayBtn').disabled = !form.enabled('PlayBtn');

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
    navigator.serviceWorker.register('sw.js').catch(() => {});
}
