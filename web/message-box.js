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
        /** @type {HTMLButtonElement} */ (row.firstChild).focus();
    });
}
