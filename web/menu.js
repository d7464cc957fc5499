// @ts-check
// The menu bar: "&" marks the access key, shown underlined and reached with Alt. Its items go
// into `controls` by designer name; a click on an enabled item that acts reaches `onClick(name)`.

/**
 * @param {import('./quarnel.js').MenuSpec[]} items
 * @param {Map<string, HTMLElement>} controls
 * @param {(name: string) => void} onClick
 */
export function buildMenu(items, controls, onClick) {
    const bar = /** @type {HTMLElement} */ (document.getElementById('MainMenu1'));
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
            /** @type {Menu} */
            const m = {title, list, key, items: []};
            menus.push(m);
            controls.set(item.name, title);
            title.addEventListener('click', () => (open === m ? close() : show(m, false)));
            continue;
        }
        const m = menus.find((x) => x.title.id === item.parent);
        if (!m) throw new Error(`${item.name}'s menu ${item.parent} comes after it`);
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
            if (item.acts) onClick(item.name);
        });
        m.list.append(entry);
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

// "ファイル(&F)" -> the text with F underlined, and F.
/** @param {string} caption */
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
