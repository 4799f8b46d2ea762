// The installed game's service worker: it keeps one build (the page and that build's files) in
// a cache of its own, so the game starts and solo play works without a connection.
//
// - The page and the manifest are asked of the network first (a new build is named by a new
//   page) and taken from the cache only when the network fails.
// - A build's files live in their own folder and never change, so they come from the cache
//   first. A page only ever names files of its own build: builds never mix.
// - A new build brings a new worker (this file names the build). It waits until every page of
//   the old one is closed, so the next start is the new build whole; then the old cache goes.
// - The race server's replies (/api/) and anything not fetched with GET are never cached.
const BUILD = "@BUILD@";
const CACHE = `vantu-${BUILD}`;
const FILES = [@FILES@];

self.addEventListener("install", (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(["./", "manifest.json", ...FILES])));
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        for (const key of await caches.keys()) {
            if (key.startsWith("vantu-") && key !== CACHE) await caches.delete(key);
        }
        await self.clients.claim();
    })());
});

self.addEventListener("fetch", (event) => {
    const request = event.request;
    const url = new URL(request.url);
    if (request.method !== "GET" || url.origin !== self.location.origin) return;
    const scope = new URL(self.registration.scope).pathname;
    const path = url.pathname.startsWith(scope) ? url.pathname.slice(scope.length) : url.pathname;
    if (path.startsWith("api/") || path === "api") return;
    const page = request.mode === "navigate" || path === "" || path === "index.html";
    if (page || path === "manifest.json") {
        event.respondWith(fetch(request).catch(async () => {
            const cache = await caches.open(CACHE);
            return (await cache.match(page ? "./" : "manifest.json")) || Response.error();
        }));
        return;
    }
    if (!path.startsWith(`${BUILD}/`)) return;
    event.respondWith((async () => {
        const cache = await caches.open(CACHE);
        return (await cache.match(request, { ignoreVary: true, ignoreSearch: true })) || fetch(request);
    })());
});
