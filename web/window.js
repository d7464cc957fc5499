// @ts-check
// The window built from the layout table: one element per control, placed, named and described
// as the table says. Fills `controls` (designer name -> element) and returns the view's canvas.

/**
 * @param {import('./quarnel.js').Layout} table
 * @param {Map<string, HTMLElement>} controls
 * @returns {HTMLCanvasElement}
 */
export function buildWindow(table, controls) {
    const client = document.getElementById('ClientArea');
    client.style.width = `${table.width}px`;
    client.style.height = `${table.height}px`;
    document.getElementById('window').setAttribute('aria-label', table.title);
    controls.set('ClientArea', client);
    let view = null;
    for (const c of table.controls) {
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
        if (c.name === 'PaintBox1') view = /** @type {HTMLCanvasElement} */ (el);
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
            range.step = '1';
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
