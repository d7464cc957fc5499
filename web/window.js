// @ts-check
// The window built from the layout table: one element per control, placed, named and described
// as the table says. The site's build writes it into the page (windowMarkup), so that the window
// is drawn before the module has loaded; the page then finds its controls there (adoptWindow).

/** @param {string} text */
const escape = (text) => String(text).replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);

/** @param {Record<string, string | number | boolean | undefined>} attributes */
function attrs(attributes) {
    let out = '';
    for (const [name, value] of Object.entries(attributes)) {
        if (value === undefined || value === false) continue;
        out += value === true ? ` ${name}` : ` ${name}="${escape(String(value))}"`;
    }
    return out;
}

/**
 * The window's HTML: the client area with every control, the sliders' tick lists and the
 * controls' descriptions for screen readers. `values`: what the form shows at its start in a
 * group's value (designer name -> text); `startImage`: the view's first raster as a data: URL,
 * shown over the view until the page paints it.
 * @param {import('./quarnel.js').Layout} table
 * @param {Record<string, string>} values
 * @param {string} startImage
 * @returns {{client: string, ticks: string, descriptions: string}}
 */
export function windowMarkup(table, values, startImage) {
    /** @type {Map<string, string[]>} */
    const children = new Map();
    let ticks = '';
    let descriptions = '';
    /** @type {[string, string][]} */
    const made = [];
    for (const c of table.controls) {
        const classes = ['control', c.kind];
        if (c.colours) classes.push(c.colours);
        if (c.centred) classes.push('centred');
        let style = `left: ${c.left}px; top: ${c.top}px; width: ${c.width}px; height: ${c.height}px;`;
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
            case 'groupBox':
                open = `<div${attrs({...common, role: 'group'})}>`;
                inner = `<span class="caption" aria-hidden="true">${escape(c.caption)}</span>`;
                // What a screen reader reads as the group's value ("440 Hz").
                if (c.readsValue) inner += `<span class="value" role="status" aria-live="off">${escape(values[c.name] || '')}</span>`;
                close = '</div>';
                break;
            case 'label':
            case 'scaleMark':
                // A mark read by its name: "Hz" as ヘルツ, "5" as 音量の目盛り 5.
                open = `<div${attrs({...common, role: c.readsValue ? 'status' : 'img', 'aria-live': c.readsValue ? 'off' : undefined})}>`;
                inner = escape(values[c.name] ?? c.caption);
                close = '</div>';
                break;
            case 'button':
                open = `<button${attrs({...common, type: 'button'})}>`;
                inner = escape(c.caption);
                close = '</button>';
                break;
            case 'trackBar': {
                open = `<input${attrs({...common, type: 'range', min: c.minimum, max: c.maximum, step: 1, value: c.value, list: `${c.name}-ticks`})}>`;
                let options = '';
                for (let v = c.minimum; v <= c.maximum; ++v) options += `<option value="${v}"></option>`;
                ticks += `<datalist id="${escape(c.name)}-ticks">${options}</datalist>`;
                break;
            }
            case 'progressBar':
                open = `<progress${attrs({...common, max: c.maximum, value: c.value})}>`;
                close = '</progress>';
                break;
            case 'panel':
                open = `<div${attrs({...common, role: 'group'})}>`;
                close = '</div>';
                break;
            case 'paintBox':
                open = `<canvas${attrs({...common, width: c.width, height: c.height, role: 'img'})}>`;
                close = '</canvas>';
                if (startImage && c.name === 'PaintBox1') {
                    // After the canvas, so that it lies on top until the page has painted the
                    // canvas and takes it away.
                    close += `<img class="start" alt="" aria-hidden="true" src="${startImage}"${attrs({width: c.width, height: c.height,
                        style: `left: ${c.left}px; top: ${c.top}px;`})}>`;
                }
                break;
            default:
                open = `<div${attrs(common)}>`;
                close = '</div>';
        }
        children.set(c.name, [open, inner]);
        made.push([c.name, c.parent]);
        children.get(c.name).push(close);
    }
    // Each control inside its parent, in the order of creation.
    /** @type {Map<string, string[]>} */
    const kids = new Map();
    for (const [name, parent] of made) {
        if (!kids.has(parent)) kids.set(parent, []);
        kids.get(parent).push(name);
    }
    /** @param {string} name @returns {string} */
    const html = (name) => {
        const [open, inner, close] = children.get(name);
        return open + inner + (kids.get(name) || []).map(html).join('') + close;
    };
    const client = `<div id="ClientArea" style="width: ${table.width}px; height: ${table.height}px;">` +
        (kids.get('ClientArea') || []).map(html).join('') + '</div>';
    return {client, ticks, descriptions};
}

/**
 * Fills `controls` (designer name -> element) from the window in the page and returns the view's
 * canvas.
 * @param {import('./quarnel.js').Layout} table
 * @param {Map<string, HTMLElement>} controls
 * @returns {HTMLCanvasElement}
 */
export function adoptWindow(table, controls) {
    controls.set('ClientArea', document.getElementById('ClientArea'));
    for (const c of table.controls) {
        const el = document.getElementById(c.name);
        if (!el) throw new Error(`the page has no control named ${c.name}`);
        controls.set(c.name, el);
    }
    return /** @type {HTMLCanvasElement} */ (controls.get('PaintBox1'));
}
