// The site's build step that writes the window into the page: the controls' HTML from the
// module's layout, with what the form shows as it starts, and the view's first raster, drawn by
// the module itself, as a PNG. The page is drawn from these before the module has loaded.
// Usage: node start-page.mjs quarnel.js quarnel.wasm index.html   (index.html is rewritten)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {menuMarkup} from './menu.js';
import {windowMarkup} from './window.js';

const [moduleJs, moduleWasm, page] = process.argv.slice(2);

// The module is an ES module without a package to say so: node takes it by its extension.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quarnel-start-'));
let module;
try {
    fs.copyFileSync(moduleJs, path.join(scratch, 'quarnel.mjs'));
    const {default: createQuarnel} = await import(path.join(scratch, 'quarnel.mjs'));
    module = await createQuarnel({wasmBinary: fs.readFileSync(moduleWasm)});
} finally {
    fs.rmSync(scratch, {recursive: true, force: true});
}

const layout = module.layout();
// The form's start, as the page's face would show it. Anything else it asked of the face at its
// start would change the window: the page would then differ from this, so it is refused here.
const values = {};
const layoutOf = (name) => layout.controls.find((c) => c.name === name);
const face = {
    showValue: (name, text) => { values[name] = text; },
    // The layout's own position and maximum, which the page's controls have already.
    setValue: (name, value, maximum) => {
        const c = layoutOf(name);
        if (!c || c.value !== value || c.maximum !== maximum) throw new Error(`the form sets ${name} to ${value} of ${maximum} at its start`);
    },
    setTimer: (name, interval, armed) => {
        if (armed) throw new Error(`the form arms ${name} at its start`);
    },
    repaintView: () => {},
};
const form = new module.Form(new Proxy(face, {
    get: (target, name) => target[name] || (() => { throw new Error(`the form calls ${String(name)} at its start`); }),
}), {});
const rgba = new Uint8Array(form.viewImage());
const view = layout.controls.find((c) => c.name === 'PaintBox1');
const png = encodePng(rgba, view.geometry.width, view.geometry.height);

const markup = windowMarkup(module, layout, values, `data:image/png;base64,${png.toString('base64')}`);
const marks = {
    '<!--menu-->': menuMarkup(layout.menu),
    '<!--client-->': markup.client,
    '<!--ticks-->': markup.ticks,
    '<!--descriptions-->': markup.descriptions,
    '@rootstyle': markup.rootStyle,
};
let html = fs.readFileSync(page, 'utf8');
for (const [mark, text] of Object.entries(marks)) {
    if (!html.includes(mark)) throw new Error(`${page} has no ${mark}`);
    html = html.replace(mark, () => text);
}
fs.writeFileSync(page, html);

// An 8-bit RGB PNG of opaque RGBA pixels, with no colour space chunk: the browser shows an
// untagged image's pixels as they are, as it does a canvas's.
function encodePng(pixels, width, height) {
    const rows = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; ++y) {
        const row = y * (width * 3 + 1);
        for (let x = 0; x < width; ++x) {
            const i = (y * width + x) * 4;
            if (pixels[i + 3] !== 255) throw new Error(`the view's pixel ${x}, ${y} is not opaque`);
            rows[row + 1 + x * 3] = pixels[i];
            rows[row + 2 + x * 3] = pixels[i + 1];
            rows[row + 3 + x * 3] = pixels[i + 2];
        }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8);
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(rows, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

function chunk(type, data) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

function crc32(bytes) {
    let c = ~0;
    for (const b of bytes) {
        c ^= b;
        for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
}
