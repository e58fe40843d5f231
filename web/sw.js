// Keeps one build of the game for offline play. Each build has a worker of its own (the build
// name below is a hash of the files it keeps) and a cache of its own, filled whole before the
// worker takes over, so a page is always served from one build: never old and new files
// mixed. A new build waits until the page asks for it as it starts (web/index.html), then
// the caches of older builds go.
"use strict";
const BUILD = "@FT_BUILD@";
const FILES = @FT_FILES@;
const CACHE = "farm-tractor-" + BUILD;

self.addEventListener("install", (event) => {
  // Straight from the server: an HTTP cache must not hand us the last build's files.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(f, { cache: "reload" })))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("farm-tractor-") && k !== CACHE)
                                    .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("message", (event) => {
  if (event.data === "take-new-build") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  // Every address of the page (?scene=..., ?demo) is the same page.
  const file = request.mode === "navigate" ? "index.html" : url.pathname.split("/").pop();
  if (!FILES.includes(file)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(file))
    .then((hit) => hit || fetch(request)));
});
