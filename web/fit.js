// @ts-check
// On request the whole window fills the browser's viewport below the toolbar, keeping its
// proportions: for a projector or a tablet. The browser's own zoom works either way.
export function toggleFit() {
    const button = /** @type {HTMLElement} */ (document.getElementById('fit'));
    const on = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(on));
    fit();
}

export function fit() {
    const frame = /** @type {HTMLElement} */ (document.getElementById('window'));
    const on = /** @type {HTMLElement} */ (document.getElementById('fit')).getAttribute('aria-pressed') === 'true';
    // The message boxes and the name dialog stand apart from the window, over the page: they
    // take its scale from here (style.css).
    const root = document.documentElement.style;
    if (!on) {
        frame.style.transform = '';
        root.removeProperty('--fit-scale');
        document.body.classList.remove('fitted');
        return;
    }
    document.body.classList.add('fitted');
    // Below the toolbar, never over the menu bar, and centred across.
    const width = document.documentElement.clientWidth;
    const scale = Math.min(width / frame.offsetWidth, (innerHeight - frame.offsetTop) / frame.offsetHeight);
    const left = (width - frame.offsetWidth * scale) / 2 - frame.offsetLeft;
    frame.style.transform = `translateX(${left}px) scale(${scale})`;
    root.setProperty('--fit-scale', String(scale));
}
