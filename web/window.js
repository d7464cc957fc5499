// @ts-check
// The window built from the layout table: one element per control, placed, named and described
// as the table says. Fills `controls` (designer name -> element) and returns the view's canvas.

/**
 * @param {import('./quarnel.js').QuarnelModule} module  its enums
 * @param {import('./quarnel.js').Layout} table
 * @param {Map<string, HTMLElement>} controls
 * @returns {HTMLCanvasElement}
 */
export function buildWindow({ControlKind, Colours}, table, controls) {
    const client = /** @type {HTMLElement} */ (document.getElementById('ClientArea'));
    client.style.width = `${table.width}px`;
    client.style.height = `${table.height}px`;
    /** @type {HTMLElement} */ (document.getElementById('window')).setAttribute('aria-label', table.title);
    controls.set('ClientArea', client);
    // The colour schemes of the layout, for style.css: --whiteOnBlack-text and so on.
    for (const {scheme, text, background} of table.colours) {
        const name = nameOf(Colours, scheme);
        if (text) document.documentElement.style.setProperty(`--${name}-text`, text);
        document.documentElement.style.setProperty(`--${name}-background`, background);
    }
    /** @type {HTMLCanvasElement | null} */
    let view = null;
    for (const c of table.controls) {
        const el = makeControl(ControlKind, c);
        el.id = c.name;
        el.dataset.control = c.name;
        el.dataset.accessibleName = c.accessibleName;
        el.classList.add('control', nameOf(ControlKind, c.kind));
        if (c.colours !== Colours.inherited) el.classList.add(nameOf(Colours, c.colours));
        const {left, top, width, height} = c.geometry;
        Object.assign(el.style, {left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`});
        if (c.fontPixels) el.style.fontSize = `${c.fontPixels}px`;
        if (c.bold) el.style.fontWeight = 'bold';
        if (c.centred) el.classList.add('centred');
        if (c.hidden) el.hidden = true;
        if (c.accessibleName) el.setAttribute('aria-label', c.accessibleName);
        if (c.toolTip) el.title = c.toolTip;
        if (c.description) describe(el, c);
        const parent = controls.get(c.parent);
        if (!parent) throw new Error(`${c.name}'s parent ${c.parent} comes after it`);
        parent.append(el);
        controls.set(c.name, el);
        if (c.name === 'PaintBox1') view = /** @type {HTMLCanvasElement} */ (el);
    }
    if (!view) throw new Error('the layout has no view');
    return view;
}

// The name an enum gives its value ('button', 'whiteOnBlack'): style.css styles the kinds and
// the colours by these names.
/**
 * @template {string} N
 * @param {import('./quarnel.js').Enum<N>} values
 * @param {import('./quarnel.js').EnumValue<N>} value
 * @returns {N}
 */
function nameOf(values, value) {
    const name = /** @type {N[]} */ (Object.keys(values)).find((n) => values[n] === value);
    if (!name) throw new Error('a value of no enum of the module');
    return name;
}

/**
 * @param {import('./quarnel.js').QuarnelModule['ControlKind']} ControlKind
 * @param {import('./quarnel.js').ControlSpec} c
 * @returns {HTMLElement}
 */
function makeControl(ControlKind, c) {
    switch (c.kind) {
        case ControlKind.groupBox: {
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
        case ControlKind.label:
        case ControlKind.scaleMark: {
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
        case ControlKind.button: {
            const button = document.createElement('button');
            button.type = 'button';
            button.textContent = c.caption;
            return button;
        }
        case ControlKind.trackBar: {
            const range = document.createElement('input');
            range.type = 'range';
            range.min = String(c.minimum);
            range.max = String(c.maximum);
            range.step = '1';
            range.value = String(c.value);
            const ticks = document.createElement('datalist');
            ticks.id = `${c.name}-ticks`;
            for (let v = c.minimum; v <= c.maximum; ++v) ticks.append(new Option('', String(v)));
            document.body.append(ticks);
            range.setAttribute('list', ticks.id);
            return range;
        }
        case ControlKind.progressBar: {
            const bar = document.createElement('progress');
            bar.max = c.maximum;
            bar.value = c.value;
            return bar;
        }
        case ControlKind.panel: {
            const panel = document.createElement('div');
            panel.setAttribute('role', 'group');
            return panel;
        }
        case ControlKind.paintBox: {
            const view = document.createElement('canvas');
            view.width = c.geometry.width;
            view.height = c.geometry.height;
            view.setAttribute('role', 'img');
            return view;
        }
        default:
            return document.createElement('div');
    }
}

/**
 * @param {HTMLElement} el
 * @param {import('./quarnel.js').ControlSpec} c
 */
function describe(el, c) {
    const text = document.createElement('span');
    text.id = `${c.name}-description`;
    text.className = 'described';
    text.textContent = c.description;
    /** @type {HTMLElement} */ (document.getElementById('descriptions')).append(text);
    el.setAttribute('aria-describedby', text.id);
}
