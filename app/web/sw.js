// Plivora's service worker: it keeps the site's files, so that after one visit both pages open
// and run offline. The cache is named after a hash of this build's files (written in by the
// build), so a new build is a new worker with a cache of its own, filled whole before it takes
// over; it takes over only once no page of the old one is open, and then drops the old cache.
// A page is served by one build from its start to its end, never a mix of two.
'use strict';
var version = 'plivora-@VERSION@';
var files = [@FILES@];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(version).then(function (cache) {
    // Past the browser's own cache, so that a file from an older build cannot slip in.
    return cache.addAll(files.map(function (file) {
      return new Request(file, { cache: 'reload' });
    }));
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('plivora-') === 0 && name !== version;
    }).map(function (name) { return caches.delete(name); }));
  }));
});

// The site's files from this build's cache (a page whatever its query, as replay.html?trace=
// is); anything else, such as a script named in the address, from the network as usual.
self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  // Where the cache cannot be opened (storage partitioned or refused, as in another site's
  // frame), the network serves as if there were no worker.
  event.respondWith(caches.open(version).then(function (cache) {
    return cache.match(request, { ignoreSearch: request.mode === 'navigate' });
  }).catch(function () { return null; })
    .then(function (kept) { return kept || fetch(request); }));
});
