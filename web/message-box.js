// @ts-check
// A message box in the desktop's manner: modal, titled, its buttons in order. Resolves to the
// index of the button pressed; Escape is the last button.
/**
 * @param {string} title
 * @param {string} text
 * @param {string[]} buttons
 * @returns {Promise<number>}
 */
export function showMessage(title, text, buttons) {
    return new Promise((resolve) => {
        const {box, heading} = titledBox(title, 'message');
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
        /** @type {HTMLButtonElement} */ (row.firstChild).focus();
    });
}

// The name of the file to save, asked in the page: the proposed name filled in, its stem
// selected. Resolves to the name typed, or null when cancelled.
/**
 * @param {string} title
 * @param {string} proposed
 * @returns {Promise<string | null>}
 */
export function askName(title, proposed) {
    return new Promise((resolve) => {
        const {box, heading} = titledBox(title, 'message file-name');
        const form = document.createElement('form');
        form.method = 'dialog';
        const label = document.createElement('label');
        label.textContent = 'ファイル名(N):';
        const input = document.createElement('input');
        input.type = 'text';
        input.name = 'name';
        input.value = proposed;
        input.spellcheck = false;
        input.autocomplete = 'off';
        label.append(input);
        const row = document.createElement('div');
        row.className = 'buttons';
        const ok = document.createElement('button');
        ok.value = 'ok';
        ok.textContent = '保存(S)';
        const cancel = document.createElement('button');
        cancel.type = 'button';
        cancel.textContent = 'キャンセル';
        cancel.addEventListener('click', () => box.close());
        input.addEventListener('input', () => { ok.disabled = input.value.trim() === ''; });
        row.append(ok, cancel);
        form.append(label, row);
        /** @type {string | null} */
        let name = null;
        // Enter in the field submits too, as OK does; a submit is within the user's activation.
        form.addEventListener('submit', () => { name = input.value; });
        box.addEventListener('close', () => {
            box.remove();
            resolve(name);
        });
        box.append(heading, form);
        document.body.append(box);
        input.autofocus = true;
        box.showModal();
        input.focus();
        const dot = proposed.lastIndexOf('.');
        input.setSelectionRange(0, dot > 0 ? dot : proposed.length);
    });
}

/**
 * @param {string} title
 * @param {string} className
 */
function titledBox(title, className) {
    const box = document.createElement('dialog');
    box.className = className;
    box.setAttribute('aria-label', title);
    // A press on the box's face or title keeps the focus where it is: the second click of a
    // double click on the menu item that opened the box would otherwise take it from the name
    // field or the button, and Enter would do nothing.
    box.addEventListener('mousedown', (e) => {
        const target = /** @type {Element} */ (e.target);
        if (!target.closest('button, input')) e.preventDefault();
    });
    const heading = document.createElement('div');
    heading.className = 'title';
    heading.textContent = title;
    return {box, heading};
}
