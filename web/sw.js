// Keeps every file of the site, so that after the first visit the page opens, draws and plays
// with no network. The build fills in the list and a cache name that changes with any file.
const CACHE = '@CACHE_NAME@';
const FILES = [
@FILE_LIST@
];

self.addEventListener('install', (event) => {
    // 'reload': straight from the server, never a stale copy from the browser's HTTP cache.
    event.waitUntil(caches.open(CACHE)
        .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'reload'}))))
        .then(() => self.skipWaiting()));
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
    event.respondWith(caches.open(CACHE)
        .then((cache) => cache.match(event.request, {ignoreSearch: true}))
        .then((hit) => hit || fetch(event.request)));
});
