// @ts-check
// The menu bar: "&" marks the access key, shown underlined and reached with Alt. Its items go
// into `controls` by designer name; a click on an enabled item that acts reaches `onClick(name)`.

/**
 * @param {import('./quarnel.js').MenuSpec[]} items
 * @param {Map<string, HTMLElement>} controls
 * @param {(name: string) => void} onClick
 */
export function buildMenu(items, controls, onClick) {
    /**
     * @typedef {{title: HTMLButtonElement, list: HTMLElement, key: string, returnFocus?: Element | null,
     *            items: {entry: HTMLButtonElement, key: string}[]}} Menu
     */
    /** @type {Menu[]} */
    const menus = [];
    /** @type {Menu | null} */
    let open = null;
    // A closed menu gives the focus back where it found it: to nothing after a click on its
    // title (a click leaves no focus), so that the window's keys work again and Space does not
    // open the menu once more; to the title when the keyboard had reached it with Tab.
    const close = () => {
        if (!open) return;
        const m = open;
        open = null;
        const inside = m.list.contains(document.activeElement) || document.activeElement === m.title;
        m.list.hidden = true;
        m.title.setAttribute('aria-expanded', 'false');
        if (!inside) return;
        const back = m.returnFocus;
        if (back instanceof HTMLElement && back !== document.body && back.isConnected && !m.list.contains(back)) back.focus();
        else /** @type {HTMLElement | null} */ (document.activeElement)?.blur();
    };
    /**
     * @param {Menu} m
     * @param {boolean} focusFirst
     */
    const show = (m, focusFirst) => {
        const before = open ? open.returnFocus : document.activeElement;
        close();
        open = m;
        m.returnFocus = before;
        m.list.hidden = false;
        m.title.setAttribute('aria-expanded', 'true');
        if (focusFirst) /** @type {HTMLElement | null} */ (m.list.querySelector('[role=menuitem]:not([hidden])'))?.focus();
    };
    // The bar is in the page already (menuMarkup): only its events are wired here.
    for (const item of items) {
        const {key} = accessKey(item.caption);
        if (!item.parent) {
            const title = /** @type {HTMLButtonElement} */ (document.getElementById(item.name));
            const list = /** @type {HTMLElement} */ (title.nextElementSibling);
            /** @type {Menu} */
            const m = {title, list, key, items: []};
            menus.push(m);
            controls.set(item.name, title);
            title.addEventListener('click', () => (open === m ? close() : show(m, false)));
            continue;
        }
        if (item.caption === '-') continue;
        const m = menus.find((x) => x.title.id === item.parent);
        if (!m) throw new Error(`${item.name}'s menu ${item.parent} comes after it`);
        const entry = /** @type {HTMLButtonElement} */ (document.getElementById(item.name));
        entry.addEventListener('click', () => {
            if (entry.getAttribute('aria-disabled') === 'true') return;
            close();
            if (item.acts) onClick(item.name);
        });
        m.items.push({entry, key});
        controls.set(item.name, entry);
    }
    document.addEventListener('pointerdown', (e) => {
        if (open && !open.title.parentElement?.contains(/** @type {Node} */ (e.target))) close();
    });
    document.addEventListener('keydown', (e) => {
        if (e.altKey && !e.ctrlKey && !e.metaKey) {
            // By the key's place, not its character: Option+F on an iPad's keyboard types "ƒ".
            const letter = /^Key[A-Z]$/.test(e.code) ? e.code.slice(3) : e.key.toUpperCase();
            const m = menus.find((x) => x.key && x.key === letter);
            if (m) {
                e.preventDefault();
                show(m, true);
            }
            return;
        }
        if (!open) return;
        const entries = /** @type {HTMLElement[]} */ ([...open.list.querySelectorAll('[role=menuitem]:not([hidden])')]);
        const at = entries.indexOf(/** @type {HTMLElement} */ (document.activeElement));
        if (e.key === 'Escape') {
            close();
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

// "ファイル(&F)" -> the text with F underlined, as HTML, the text without the mark, and F.
/** @param {string} caption */
function accessKey(caption) {
    const at = caption.indexOf('&');
    if (at < 0 || at + 1 >= caption.length) return {html: escape(caption), text: caption, key: ''};
    return {
        html: `${escape(caption.slice(0, at))}<u>${escape(caption[at + 1])}</u>${escape(caption.slice(at + 2))}`,
        text: caption.slice(0, at) + caption.slice(at + 1),
        key: caption[at + 1].toUpperCase(),
    };
}

/** @param {string} text */
const escape = (text) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * The menu bar's HTML, which the site's build writes into the page: each menu's title and its
 * list, closed.
 * @param {import('./quarnel.js').MenuSpec[]} items
 * @returns {string}
 */
export function menuMarkup(items) {
    /** @type {Map<string, string[]>} */
    const lists = new Map();
    /** @type {[string, string][]} */
    const titles = [];
    for (const item of items) {
        const {html, text} = accessKey(item.caption);
        const id = escape(item.name);
        const list = lists.get(item.parent);
        if (!item.parent) {
            titles.push([item.name, `<button type="button" id="${id}" data-control="${id}" aria-haspopup="menu" aria-expanded="false">${html}</button>`]);
            lists.set(item.name, []);
        } else if (!list) {
            throw new Error(`${item.name}'s menu ${item.parent} comes after it`);
        } else if (item.caption === '-') {
            list.push(`<div role="separator" id="${id}"></div>`);
        } else {
            list.push(`<button type="button" id="${id}" data-control="${id}" data-accessible-name="${escape(text)}" ` +
                `role="menuitem" aria-disabled="${!item.enabled}"${item.hidden ? ' hidden' : ''}>${html}</button>`);
        }
    }
    return titles.map(([name, title]) => `<div class="menu">${title}<div role="menu" aria-labelledby="${escape(name)}" hidden>` +
        `${(lists.get(name) || []).join('')}</div></div>`).join('');
}
