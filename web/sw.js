// The page's service worker: it keeps this version's files (the page, the
// program with the three sceneries packed in, its pictures), so that a page
// once loaded sails again with no network. A new version (another list or
// other bytes in any file give another name below) is fetched beside the old
// one while a page runs, and serves from the next load on; the old one's
// files are then dropped.
'use strict';
const version = '@VERSION@';
const files = @FILES@;
const store = 'vesko-' + version;
const scope = new URL(self.registration.scope);
// index.html is the page at the scope's own address too ("./").
const wanted = new Set(files.map((f) => new URL(f, scope).href));
wanted.add(scope.href);

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(store)
    // no-cache: asked again of the server (a 304 keeps what the page just
    // loaded), never taken from an old copy in the browser's own cache.
    .then((cache) => cache.addAll(files.map((f) => new Request(new URL(f, scope), { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('vesko-') && n !== store).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (url.origin !== scope.origin || !wanted.has(url.href)) return;
  // The voyage's choices live in the address: the page is the same for all.
  const key = url.href === scope.href ? new URL('index.html', scope).href : url.href;
  event.respondWith(caches.open(store)
    .then((cache) => cache.match(key))
    .then((kept) => kept || fetch(request)));
});
