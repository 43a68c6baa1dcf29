// The game's service worker: every file of the bundle is cached when it installs and served
// from that cache first, so the game starts, and plays single-player, with no network. The
// game server's scripts (/System/...), the consent lookup, the health check and the live
// relay always go to the network and are never cached. The build stamps VERSION with the
// bundle's content hash and FILES with its file list (scripts/stamp-web.sh); a new bundle
// changes this file, so the browser installs the new worker, which fills a cache of its own
// and removes the old one.
const VERSION = "unstamped";
const FILES = ["./", "index.html", "qv_web.js", "qv_web.wasm", "qv_web.data", "manifest.webmanifest",
               "icon-192.png", "icon-512.png"];
const CACHE = "qv-" + VERSION;
const NETWORK_ONLY = [/\/System\//, /\/relay(\/|$)/, /\/health$/, /\/consent$/];

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's HTTP cache, so that the new worker never keeps an old file.
    await cache.addAll(FILES.map((f) => new Request(f, {cache: "reload"})));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("qv-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (NETWORK_ONLY.some((pattern) => pattern.test(url.pathname))) return;
  event.respondWith(cacheFirst(request));
});

async function cacheFirst(request) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(request, {ignoreSearch: true});
  if (kept) return kept;
  try {
    return await fetch(request);
  } catch (error) {
    // Offline, a page of ours the cache does not name still opens the game.
    if (request.mode === "navigate") {
      const page = await cache.match("index.html");
      if (page) return page;
    }
    throw error;
  }
}
