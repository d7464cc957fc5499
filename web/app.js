// Starts the page: the service worker, the module, and the play button wired to it.
import createQuarnel from './quarnel.js';
import {WebAudioOutput} from './audio-output.js';

const PLAY_MS = 2000;

registerServiceWorker();

const module = await createQuarnel();
let player = null;
const output = new WebAudioOutput((event, handle, id) => player && player.notify(event, handle, id));
player = new module.Player(output);

const play = document.getElementById('PlayBtn');
let timer = 0;
play.addEventListener('click', () => {
    // In the click itself: browsers start sound only from a user's gesture.
    if (!player.play()) {
        alert('音源が対応できません！');
        return;
    }
    play.disabled = true;
    clearTimeout(timer);
    timer = setTimeout(() => {
        player.stop();
        play.disabled = false;
    }, PLAY_MS);
});
play.disabled = false;

function registerServiceWorker() {
    if (!('serviceWorker' in navigator)) return;
    const updating = Boolean(navigator.serviceWorker.controller);
    let used = false;
    addEventListener('pointerdown', () => { used = true; }, {once: true, capture: true});
    addEventListener('keydown', () => { used = true; }, {once: true, capture: true});
    // A new version took over: show it now if nobody has touched this page yet, else at the
    // next visit.
    navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (updating && !used) location.reload();
    });
    navigator.serviceWorker.register('sw.js').catch(() => {});
}
