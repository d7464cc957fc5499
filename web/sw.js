// Keeps every file of the site, so that after the first visit the page opens, draws and plays
// with no network. The build fills in the list and a cache name that changes with any file.
const CACHE = '@CACHE_NAME@';
const FILES = [
@FILE_LIST@
];

self.addEventListener('install', (event) => {
    event.waitUntil((async () => {
        // On the first visit the browser's HTTP cache holds what the page has just loaded: take
        // it from there, so that each file crosses the network once. An update asks the server
        // whether each file is still the same, so that no stale copy enters the new version.
        const updating = (await caches.keys()).some((n) => n.startsWith('quarnel-'));
        const cache = await caches.open(CACHE);
        await cache.addAll(FILES.map((f) => new Request(f, {cache: updating ? 'no-cache' : 'force-cache'})));
        await self.skipWaiting();
    })());
});

self.addEventListener('activate', (event) => {
    // The old version's files go only now that the new one is complete.
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((n) => n.startsWith('quarnel-') && n !== CACHE)
            .map((n) => caches.delete(n))))
        .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
    if (event.request.method !== 'GET') return;
    // The page under either of its addresses, with any query (a link to a tone), is the page.
    const url = new URL(event.request.url);
    const scope = new URL(self.registration.scope).pathname;
    const isPage = event.request.mode === 'navigate' && (url.pathname === scope || url.pathname === `${scope}index.html`);
    const request = isPage ? './' : event.request;
    event.respondWith(caches.open(CACHE)
        .then((cache) => cache.match(request, {ignoreSearch: true}))
        .then((hit) => hit || fetch(event.request)));
});
