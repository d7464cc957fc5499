// @ts-check
// The window built from the layout table: one element per control, placed, named and described
// as the table says. The site's build writes it into the page (windowMarkup), so that the window
// is drawn before the module has loaded; the page then finds its controls there (adoptWindow).

/** @param {string | number} text */
const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

/** @param {Record<string, string | number | boolean | undefined>} attributes */
function attrs(attributes) {
    let out = '';
    for (const [name, value] of Object.entries(attributes)) {
        if (value === undefined || value === false) continue;
        out += value === true ? ` ${name}` : ` ${name}="${escape(value)}"`;
    }
    return out;
}

/**
 * The window's HTML: the client area with every control, the sliders' tick lists, the controls'
 * descriptions for screen readers and the colour schemes as the root's style (--teal-background
 * and so on, for style.css). `values`: what the form shows at its start in a group's value
 * (designer name -> text); `startImage`: the view's first raster as a data: URL, shown over the
 * view until the page paints it.
 * @param {import('./quarnel.js').QuarnelModule} module  its enums
 * @param {import('./quarnel.js').Layout} table
 * @param {Record<string, string>} values
 * @param {string} startImage
 * @returns {{client: string, ticks: string, descriptions: string, rootStyle: string}}
 */
export function windowMarkup({ControlKind, Colours}, table, values, startImage) {
    /** @type {Map<string, {open: string, inner: string, close: string}>} */
    const made = new Map();
    /** @type {Map<string, string[]>} */
    const children = new Map([['ClientArea', []]]);
    let ticks = '';
    let descriptions = '';
    for (const c of table.controls) {
        const kind = nameOf(ControlKind, c.kind);
        const classes = ['control', kind];
        if (c.colours !== Colours.inherited) classes.push(nameOf(Colours, c.colours));
        if (c.centred) classes.push('centred');
        const {left, top, width, height} = c.geometry;
        let style = `left: ${left}px; top: ${top}px; width: ${width}px; height: ${height}px;`;
        if (c.fontPixels) style += ` font-size: ${c.fontPixels}px;`;
        if (c.bold) style += ' font-weight: bold;';
        /** @type {Record<string, string | number | boolean | undefined>} */
        const common = {id: c.name, 'data-control': c.name, 'data-accessible-name': c.accessibleName, class: classes.join(' '),
            style, hidden: c.hidden, 'aria-label': c.accessibleName || undefined, title: c.toolTip || undefined,
            'aria-describedby': c.description ? `${c.name}-description` : undefined};
        if (c.description) descriptions += `<span${attrs({id: `${c.name}-description`, class: 'described'})}>${escape(c.description)}</span>`;
        let open = '';
        let inner = '';
        let close = '';
        switch (c.kind) {
            case ControlKind.groupBox:
                open = `<div${attrs({...common, role: 'group'})}>`;
                inner = `<span class="caption" aria-hidden="true">${escape(c.caption)}</span>`;
                // What a screen reader reads as the group's value ("440 Hz").
                if (c.readsValue) inner += `<span class="value" role="status" aria-live="off">${escape(values[c.name] || '')}</span>`;
                close = '</div>';
                break;
            case ControlKind.label:
            case ControlKind.scaleMark:
                // A mark read by its name: "Hz" as ヘルツ, "5" as 音量の目盛り 5.
                open = `<div${attrs({...common, role: c.readsValue ? 'status' : 'img', 'aria-live': c.readsValue ? 'off' : undefined})}>`;
                inner = escape(values[c.name] ?? c.caption);
                close = '</div>';
                break;
            case ControlKind.button:
                open = `<button${attrs({...common, type: 'button'})}>`;
                inner = escape(c.caption);
                close = '</button>';
                break;
            case ControlKind.trackBar: {
                open = `<input${attrs({...common, type: 'range', min: c.minimum, max: c.maximum, step: 1, value: c.value, list: `${c.name}-ticks`})}>`;
                let options = '';
                for (let v = c.minimum; v <= c.maximum; ++v) options += `<option value="${v}"></option>`;
                ticks += `<datalist id="${escape(c.name)}-ticks">${options}</datalist>`;
                break;
            }
            case ControlKind.progressBar:
                open = `<progress${attrs({...common, max: c.maximum, value: c.value})}>`;
                close = '</progress>';
                break;
            case ControlKind.panel:
                open = `<div${attrs({...common, role: 'group'})}>`;
                close = '</div>';
                break;
            case ControlKind.paintBox:
                open = `<canvas${attrs({...common, width, height, role: 'img'})}>`;
                close = '</canvas>';
                if (startImage && c.name === 'PaintBox1') {
                    // After the canvas, so that it lies on top until the page has painted the
                    // canvas and takes it away.
                    close += `<img class="start" alt="" aria-hidden="true" src="${startImage}"${attrs({width, height,
                        style: `left: ${left}px; top: ${top}px;`})}>`;
                }
                break;
            default:
                open = `<div${attrs(common)}>`;
                close = '</div>';
        }
        made.set(c.name, {open, inner, close});
        const siblings = children.get(c.parent);
        if (!siblings) throw new Error(`${c.name}'s parent ${c.parent} comes after it`);
        siblings.push(c.name);
        children.set(c.name, []);
    }
    // Each control inside its parent, in the order of creation.
    /** @param {string} name @returns {string} */
    const html = (name) => {
        const {open, inner, close} = /** @type {{open: string, inner: string, close: string}} */ (made.get(name));
        return open + inner + (children.get(name) || []).map(html).join('') + close;
    };
    const client = `<div id="ClientArea" style="width: ${table.width}px; height: ${table.height}px;">` +
        (children.get('ClientArea') || []).map(html).join('') + '</div>';
    let rootStyle = '';
    for (const {scheme, text, background} of table.colours) {
        const name = nameOf(Colours, scheme);
        if (text) rootStyle += `--${name}-text: ${text}; `;
        rootStyle += `--${name}-background: ${background}; `;
    }
    return {client, ticks, descriptions, rootStyle: escape(rootStyle.trim())};
}

/**
 * Fills `controls` (designer name -> element) from the window in the page and returns the view's
 * canvas.
 * @param {import('./quarnel.js').Layout} table
 * @param {Map<string, HTMLElement>} controls
 * @returns {HTMLCanvasElement}
 */
export function adoptWindow(table, controls) {
    controls.set('ClientArea', /** @type {HTMLElement} */ (document.getElementById('ClientArea')));
    for (const c of table.controls) {
        const el = document.getElementById(c.name);
        if (!el) throw new Error(`the page has no control named ${c.name}`);
        controls.set(c.name, el);
    }
    const view = controls.get('PaintBox1');
    if (!(view instanceof HTMLCanvasElement)) throw new Error('the layout has no view');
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
