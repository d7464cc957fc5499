// The page: builds the window from the layout table of the C++ rules, hands every click, key,
// slider and timer to the form, and shows what the form says. It holds no rule of its own.
import createQuarnel from './quarnel.js';
import {WebAudioOutput} from './audio-output.js';
import {hasSavePicker, pickSaveFile, writePickedFile, downloadFile} from './save-file.js';

registerServiceWorker();

const module = await createQuarnel();
const layout = JSON.parse(module.layout());
const controls = new Map();      // designer name -> element
const timers = new Map();        // timer name -> {interval, id}; id 0 while it waits for the sound
const canvas = buildWindow(layout);
const context2d = canvas.getContext('2d', {alpha: false});
const live = document.getElementById('announce');
const menu = buildMenu(layout.menu);
let form = null;
let picked = null;  // the save picker's last choice, until the file is stored

// The form's face: what the form shows, by designer name.
const face = {
    setCaption(name, text) {
        const el = controls.get(name);
        if (el) el.textContent = text;
    },
    showValue(name, text) {
        const el = controls.get(name);
        if (!el) return;
        const shown = el.querySelector(':scope > .value') || el;
        if (shown.textContent === text) return;
        shown.textContent = text;
        if (form) announce(`${el.dataset.accessibleName} ${text}`);
    },
    setEnabled(name, enabled) {
        const el = controls.get(name);
        if (!el) return;
        if (el.getAttribute('role') === 'menuitem') el.setAttribute('aria-disabled', String(!enabled));
        else el.disabled = !enabled;
    },
    setValue(name, value) {
        // The bar is set at every tick, full or not: only a change reaches the page.
        const el = controls.get(name);
        if (el && Number(el.value) !== value) el.value = value;
    },
    setMaximum(name, maximum) {
        const el = controls.get(name);
        if (el) el.max = maximum;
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
        if (!hasSavePicker()) {
            // A download goes to the browser's download folder under the proposed name.
            queueMicrotask(() => form.answerName(id, proposed));
            return;
        }
        // Still inside the click or key that saves: the browser shows its picker only then.
        pickSaveFile(proposed).then((choice) => {
            picked = choice;
            form.answerName(id, choice ? choice.name : null);
        }, (error) => {
            form.answerName(id, null);
            showMessage('警告', error.message, ['OK']);
        });
    },
    information(id, text) {
        showMessage('情報', text, ['OK']).then(() => form.acknowledge(id));
    },
    askYesNo(id, text) {
        showMessage('情報', text, ['はい(Y)', 'いいえ(N)']).then((button) => form.answerYesNo(id, button === 0));
    },
    warning(id, text) {
        showMessage('警告', text, ['OK']).then(() => form.acknowledge(id));
    },
    // The picker has asked about replacing a file already; a download never replaces one.
    fileExists() {
        return false;
    },
    storeFile(id, name, view) {
        const bytes = new Uint8Array(view);  // a copy: the view is the module's memory
        const choice = picked;
        picked = null;
        if (!choice) {
            downloadFile(name, bytes);
            queueMicrotask(() => form.stored(id, ''));
            return;
        }
        writePickedFile(choice, bytes).then((failure) => form.stored(id, failure));
    },
};

const output = new WebAudioOutput((event, handle, id) => form && form.notify(event, handle, id));
form = new module.Form(face, output);
paintView();
connectControls();
document.getElementById('fit').addEventListener('click', toggleFit);
addEventListener('resize', fit);
addEventListener('pagehide', () => form.formClose());
document.documentElement.dataset.ready = 'true';

// For the page's tests and for a teacher's console: the form as the rules see it.
globalThis.quarnel = {form, controls, layout};

// One polite announcement of everything one click or key changed, each with its control's
// name ("千の位 1、周波数 1440 Hz"): the displays themselves stay quiet, or a screen reader would
// hear their bare values too.
let announcing = [];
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
function armWhenHeard(name, timer, since = null) {
    if (timers.get(name) !== timer) return;
    const heard = output.heard();
    if (heard) {
        heard.then((startTime) => armWhenHeard(name, timer, startTime));
        return;
    }
    if (name === 'Timer1') output.endAfter(timer.interval, since);
    timer.id = setInterval(() => form.timerFired(name), timer.interval);
}

function paintView() {
    const rgba = form.viewImage();
    context2d.putImageData(new ImageData(new Uint8ClampedArray(rgba), canvas.width, canvas.height), 0, 0);
}

function connectControls() {
    for (const c of layout.controls) {
        const el = controls.get(c.name);
        if (c.kind === 'button') el.addEventListener('click', () => form.click(c.name));
        if (c.kind === 'trackBar') el.addEventListener('input', () => form.sliderMoved(c.name, Number(el.value)));
    }
    addEventListener('keydown', onKey);
    keepFocusFromPointer();
}

// The table's keys act as their controls, except where the browser or a focused control owns
// the key: Ctrl with +, - and 0 stays the browser's zoom, and the form says which keys a focused
// window control keeps (Space for a button, the arrows for a slider). The menu's and the
// dialogs' own buttons keep their keys as anywhere on the web.
function onKey(event) {
    if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey) return;
    if (document.querySelector('dialog[open]') || menu.isOpen()) return;
    const el = document.activeElement;
    const control = el && el.closest('#ClientArea') ? el.dataset.control || '' : '';
    if (!control && el && el !== document.body && (el.localName === 'button' || el.localName === 'input')) return;
    const key = keyName(event);
    if (key && form.keyPress(key, control)) event.preventDefault();
}

// A pointer leaves no focus on a button or a slider, as on the desktop, whose controls take
// none: after a click Space still plays and the arrows still change the volume and the timer.
// The keyboard reaches them with Tab.
function keepFocusFromPointer() {
    addEventListener('mousedown', (event) => {
        if (event.button === 0 && event.target.closest('button') && !event.target.closest('dialog')) event.preventDefault();
    }, true);
    for (const slider of document.querySelectorAll('#ClientArea input[type=range]')) {
        let hadFocus = false;
        slider.addEventListener('pointerdown', () => { hadFocus = document.activeElement === slider; });
        const release = () => {
            if (!hadFocus && document.activeElement === slider) slider.blur();
        };
        slider.addEventListener('pointerup', release);
        slider.addEventListener('change', release);
    }
}

function keyName(event) {
    switch (event.key) {
        case ' ': return 'Space';
        case 'ArrowUp': return 'Up';
        case 'ArrowDown': return 'Down';
        case 'ArrowLeft': return 'Left';
        case 'ArrowRight': return 'Right';
    }
    if (event.key.length !== 1) return '';
    return /[a-z]/i.test(event.key) ? event.key.toUpperCase() : event.key;
}

function buildWindow(spec) {
    const client = document.getElementById('ClientArea');
    client.style.width = `${spec.width}px`;
    client.style.height = `${spec.height}px`;
    document.getElementById('window').setAttribute('aria-label', spec.title);
    controls.set('ClientArea', client);
    let view = null;
    for (const c of spec.controls) {
        const el = makeControl(c);
        el.id = c.name;
        el.dataset.control = c.name;
        el.dataset.accessibleName = c.accessibleName;
        el.classList.add('control', c.kind);
        if (c.colours) el.classList.add(c.colours);
        Object.assign(el.style, {
            left: `${c.left}px`, top: `${c.top}px`, width: `${c.width}px`, height: `${c.height}px`,
        });
        if (c.fontPixels) el.style.fontSize = `${c.fontPixels}px`;
        if (c.bold) el.style.fontWeight = 'bold';
        if (c.centred) el.classList.add('centred');
        if (c.hidden) el.hidden = true;
        if (c.accessibleName) el.setAttribute('aria-label', c.accessibleName);
        if (c.toolTip) el.title = c.toolTip;
        if (c.description) describe(el, c);
        controls.get(c.parent).append(el);
        controls.set(c.name, el);
        if (c.name === 'PaintBox1') view = el;
    }
    return view;
}

function makeControl(c) {
    switch (c.kind) {
        case 'groupBox': {
            const box = document.createElement('div');
            box.setAttribute('role', 'group');
            const caption = document.createElement('span');
            caption.className = 'caption';
            caption.textContent = c.caption;
            caption.setAttribute('aria-hidden', 'true');
            box.append(caption);
            if (c.readsValue) {
                // What a screen reader reads as the group's value ("440 Hz").
                const value = document.createElement('span');
                value.className = 'value';
                value.setAttribute('role', 'status');
                value.setAttribute('aria-live', 'off');
                box.append(value);
            }
            return box;
        }
        case 'label':
        case 'scaleMark': {
            const label = document.createElement('div');
            label.textContent = c.caption;
            if (c.readsValue) {
                label.setAttribute('role', 'status');
                label.setAttribute('aria-live', 'off');
            } else {
                // A mark read by its name: "Hz" as ヘルツ, "5" as 音量の目盛り 5.
                label.setAttribute('role', 'img');
            }
            return label;
        }
        case 'button': {
            const button = document.createElement('button');
            button.type = 'button';
            button.textContent = c.caption;
            return button;
        }
        case 'trackBar': {
            const range = document.createElement('input');
            range.type = 'range';
            range.min = c.minimum;
            range.max = c.maximum;
            range.step = 1;
            range.value = c.value;
            const ticks = document.createElement('datalist');
            ticks.id = `${c.name}-ticks`;
            for (let v = c.minimum; v <= c.maximum; ++v) ticks.append(new Option('', String(v)));
            document.body.append(ticks);
            range.setAttribute('list', ticks.id);
            return range;
        }
        case 'progressBar': {
            const bar = document.createElement('progress');
            bar.max = c.maximum;
            bar.value = c.value;
            return bar;
        }
        case 'panel': {
            const panel = document.createElement('div');
            panel.setAttribute('role', 'group');
            return panel;
        }
        case 'paintBox': {
            const view = document.createElement('canvas');
            view.width = c.width;
            view.height = c.height;
            view.setAttribute('role', 'img');
            return view;
        }
        default:
            return document.createElement('div');
    }
}

function describe(el, c) {
    const text = document.createElement('span');
    text.id = `${c.name}-description`;
    text.className = 'described';
    text.textContent = c.description;
    document.getElementById('descriptions').append(text);
    el.setAttribute('aria-describedby', text.id);
}

// The menu bar: "&" marks the access key, shown underlined and reached with Alt.
function buildMenu(items) {
    const bar = document.getElementById('MainMenu1');
    const menus = [];
    let open = null;
    const close = () => {
        if (!open) return;
        open.list.hidden = true;
        open.title.setAttribute('aria-expanded', 'false');
        open = null;
    };
    const show = (m, focusFirst) => {
        // Opened by its access key, the menu gives the focus back where it found it, so that
        // the window's keys work again once it is closed; opened from its title, to the title.
        const before = open ? open.returnFocus : document.activeElement;
        close();
        open = m;
        m.returnFocus = focusFirst ? before : m.title;
        m.list.hidden = false;
        m.title.setAttribute('aria-expanded', 'true');
        if (focusFirst) m.list.querySelector('[role=menuitem]:not([hidden])')?.focus();
    };
    for (const item of items) {
        const {text, key} = accessKey(item.caption);
        if (!item.parent) {
            const wrap = document.createElement('div');
            wrap.className = 'menu';
            const title = document.createElement('button');
            title.type = 'button';
            title.id = item.name;
            title.dataset.control = item.name;
            title.setAttribute('aria-haspopup', 'menu');
            title.setAttribute('aria-expanded', 'false');
            title.append(...text);
            const list = document.createElement('div');
            list.setAttribute('role', 'menu');
            list.setAttribute('aria-labelledby', item.name);
            list.hidden = true;
            wrap.append(title, list);
            bar.append(wrap);
            const m = {title, list, key, items: []};
            menus.push(m);
            controls.set(item.name, title);
            title.addEventListener('click', () => (open === m ? close() : show(m, false)));
            continue;
        }
        const m = menus.find((x) => x.title.id === item.parent);
        if (item.caption === '-') {
            const sep = document.createElement('div');
            sep.setAttribute('role', 'separator');
            sep.id = item.name;
            m.list.append(sep);
            continue;
        }
        const entry = document.createElement('button');
        entry.type = 'button';
        entry.id = item.name;
        entry.dataset.control = item.name;
        entry.dataset.accessibleName = text.map((t) => t.textContent).join('');
        entry.setAttribute('role', 'menuitem');
        entry.setAttribute('aria-disabled', String(!item.enabled));
        entry.hidden = item.hidden;
        entry.append(...text);
        entry.addEventListener('click', () => {
            if (entry.getAttribute('aria-disabled') === 'true') return;
            close();
            form.click(item.name);
        });
        m.list.append(entry);
        m.items.push({entry, key});
        controls.set(item.name, entry);
    }
    document.addEventListener('pointerdown', (e) => {
        if (open && !open.title.parentElement.contains(e.target)) close();
    });
    document.addEventListener('keydown', (e) => {
        if (e.altKey && !e.ctrlKey && !e.metaKey) {
            const m = menus.find((x) => x.key && x.key === e.key.toUpperCase());
            if (m) {
                e.preventDefault();
                show(m, true);
            }
            return;
        }
        if (!open) return;
        const entries = [...open.list.querySelectorAll('[role=menuitem]:not([hidden])')];
        const at = entries.indexOf(document.activeElement);
        if (e.key === 'Escape') {
            const back = open.returnFocus;
            close();
            if (back && back !== document.body && back.isConnected) back.focus();
            else document.activeElement?.blur();
        } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            const step = e.key === 'ArrowDown' ? 1 : -1;
            entries[(at + step + entries.length) % entries.length]?.focus();
        } else if (e.key.length === 1) {
            const hit = open.items.find((x) => x.key === e.key.toUpperCase() && !x.entry.hidden);
            if (hit) hit.entry.click();
        } else {
            return;
        }
        e.preventDefault();
    }, true);
    return {isOpen: () => open !== null};
}

// "ファイル(&F)" -> the text with F underlined, and F.
function accessKey(caption) {
    const at = caption.indexOf('&');
    if (at < 0 || at + 1 >= caption.length) return {text: [document.createTextNode(caption)], key: ''};
    const u = document.createElement('u');
    u.textContent = caption[at + 1];
    return {
        text: [document.createTextNode(caption.slice(0, at)), u, document.createTextNode(caption.slice(at + 2))],
        key: caption[at + 1].toUpperCase(),
    };
}

// A message box in the desktop's manner: modal, titled, its buttons in order. Resolves to the
// index of the button pressed; Escape is the last button.
function showMessage(title, text, buttons) {
    return new Promise((resolve) => {
        const box = document.createElement('dialog');
        box.className = 'message';
        box.setAttribute('aria-label', title);
        const heading = document.createElement('div');
        heading.className = 'title';
        heading.textContent = title;
        const body = document.createElement('p');
        body.textContent = text;
        const row = document.createElement('div');
        row.className = 'buttons';
        let chosen = buttons.length - 1;
        buttons.forEach((label, i) => {
            const b = document.createElement('button');
            b.type = 'button';
            b.textContent = label;
            b.addEventListener('click', () => {
                chosen = i;
                box.close();
            });
            row.append(b);
        });
        box.addEventListener('keydown', (e) => {
            // はい(Y) and いいえ(N) answer from the keyboard as on the desktop.
            const hit = buttons.findIndex((label) => label.includes(`(${e.key.toUpperCase()})`));
            if (hit >= 0 && !e.ctrlKey && !e.metaKey) {
                e.preventDefault();
                chosen = hit;
                box.close();
            }
        });
        box.addEventListener('cancel', () => { chosen = buttons.length - 1; });
        box.addEventListener('close', () => {
            box.remove();
            resolve(chosen);
        });
        box.append(heading, body, row);
        document.body.append(box);
        box.showModal();
        row.firstChild.focus();
    });
}

// On request the whole window fills the browser's viewport, keeping its proportions: for a
// projector. The browser's own zoom works either way.
function toggleFit() {
    const button = document.getElementById('fit');
    const on = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(on));
    fit();
}

function fit() {
    const frame = document.getElementById('window');
    const on = document.getElementById('fit').getAttribute('aria-pressed') === 'true';
    if (!on) {
        frame.style.transform = '';
        document.body.classList.remove('fitted');
        return;
    }
    document.body.classList.add('fitted');
    const scale = Math.min(innerWidth / frame.offsetWidth, (innerHeight - frame.offsetTop) / frame.offsetHeight);
    frame.style.transform = `scale(${scale})`;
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
    navigator.serviceWorker.register('sw.js').catch(() => {});
}
