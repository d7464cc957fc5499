// @ts-check
// On request the whole window fills the browser's viewport, keeping its proportions: for a
// projector. The browser's own zoom works either way.
export function toggleFit() {
    const button = document.getElementById('fit');
    const on = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(on));
    fit();
}

export function fit() {
    const frame = document.getElementById('window');
    const on = document.getElementById('fit').getAttribute('aria-pressed') === 'true';
    if (!on) {
        frame.style.transform = '';
        document.body.classList.remove('fitted');
        return;
    }
    document.body.classList.add('fitted');
    const scale = Math.min(innerWidth / frame.offsetWidth, (innerHeight - frame.offsetTop) / frame.offsetHeight);
    frame.style.transform = `scale(${scale})`;
}
