// Plivora's service worker: it keeps the site's files, so that after one visit both pages open
// and run offline. The build writes in each file's SHA-256 and a version that is a hash of all
// of them and of this worker's code, so a new build is a new worker with a cache of its own,
// filled whole before it takes over; it takes over only once no page of the old one is open,
// and then drops the old cache. A page is served by one build from its start to its end,
// never a mix of two:
//  - A file is kept only as this build made it: a 200 whose body has the build's hash (not a
//    captive portal's page, not another build's file), stored as a response of its own, so
//    that a host's redirect (replay.html to /replay) is never served back as a redirection.
//    One file that fails fails the install, and the site runs from the network until a later
//    visit installs it whole.
//  - A page is served from the cache only while the cache is whole, every file there with its
//    hash; one that is not is dropped whole once the network answers, and filled again only
//    with this build's files. Offline, what is left of it serves, but no file that fails its
//    hash: that one is dropped, so that the page says what it lacks instead of running it.
//    A file lost from the cache while a page of it is open is fetched, and served only if it
//    has this build's hash.
'use strict';
var version = 'plivora-@VERSION@';
var hashes = {@HASHES@};  // the site's files, './' being index.html, and their SHA-256
var files = Object.keys(hashes);

function sha256(buffer) {
  return crypto.subtle.digest('SHA-256', buffer).then(function (hash) {
    return Array.prototype.map.call(new Uint8Array(hash), function (byte) {
      return (byte < 16 ? '0' : '') + byte.toString(16);
    }).join('');
  });
}

// `response` as this build's `file`, or a rejection.
function asBuilt(file, response) {
  if (response.status !== 200) throw new Error(file + ': ' + response.status);
  var type = response.headers.get('Content-Type');
  return response.arrayBuffer().then(function (body) {
    return sha256(body).then(function (hash) {
      if (hash !== hashes[file]) throw new Error(file + ' is not the one this build made');
      return new Response(body, { status: 200, headers: type ? { 'Content-Type': type } : {} });
    });
  });
}

function fetchAsBuilt(file) {
  // Past the browser's own cache, so that a file from an older build cannot slip in.
  return fetch(new Request(file, { cache: 'reload' })).then(function (response) {
    return asBuilt(file, response);
  });
}

// Every file fetched and checked, then kept: all of them or none.
function fill() {
  return Promise.all(files.map(fetchAsBuilt)).then(function (responses) {
    return caches.open(version).then(function (cache) {
      return Promise.all(files.map(function (file, k) { return cache.put(file, responses[k]); }));
    });
  }).catch(function (error) {
    return caches.delete(version).then(function () { throw error; });
  });
}

// This build's cache if it holds every file with its hash, else null.
function wholeCache() {
  return caches.has(version).then(function (has) {
    if (!has) return null;
    return caches.open(version).then(function (cache) {
      return Promise.all(files.map(function (file) {
        return cache.match(file).then(function (kept) {
          if (!kept) throw new Error(file + ' is missing');
          return asBuilt(file, kept);
        });
      })).then(function () { return cache; }, function () { return null; });
    });
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(fill());
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('plivora-') === 0 && name !== version;
    }).map(function (name) { return caches.delete(name); }));
  }));
});

// The file of this build that `url` asks for, or null. A page is the same whatever its query
// (replay.html?trace=), and also under the pretty path a host may redirect it to (/replay).
function fileOf(url, navigation) {
  var scope = new URL(self.registration.scope);
  if (url.pathname.indexOf(scope.pathname) !== 0) return null;
  var path = url.pathname.slice(scope.pathname.length);
  if (!navigation) return url.search === '' && hashes[path] !== undefined ? path : null;
  if (path === '' || path === 'index.html' || path === 'index') return './';
  if (/\.html$/.test(path)) return hashes[path] !== undefined ? path : null;
  return hashes[path + '.html'] !== undefined ? path + '.html' : null;
}

function servePage(event, file) {
  return wholeCache().then(function (cache) {
    if (cache) return cache.match(file);
    // Not whole: the network's page, and with it its files, until this build's are kept again.
    // Dropped before the page is answered, so that none of its files comes from the old cache.
    return fetch(event.request).then(function (response) {
      return caches.delete(version).then(function () {
        event.waitUntil(fill().catch(function () {}));
        return response;
      });
    }, function (failure) {
      // Offline: what is left of the cache, whose page says what it lacks.
      return keptAsBuilt(file).then(function (kept) {
        if (kept) return kept;
        throw failure;
      });
    });
  });
}

// The kept `file` as this build made it, or null. One that fails its hash (damaged since the
// cache was checked, or kept in one that is not whole, as offline) is dropped, never served.
function keptAsBuilt(file) {
  return caches.has(version).then(function (has) {
    if (!has) return null;  // not opened: that would make an empty cache of this name
    return caches.open(version).then(function (cache) {
      return cache.match(file).then(function (kept) {
        if (!kept) return null;
        return asBuilt(file, kept).catch(function () {
          return cache.delete(file).then(function () { return null; });
        });
      });
    });
  });
}

function serveFile(event, file) {
  return caches.has(version).then(function (has) {
    if (!has) return fetch(event.request);  // the page came from the network: so do its files
    return keptAsBuilt(file).then(function (kept) {
      if (kept) return kept;
      return fetchAsBuilt(file).catch(function () { return Response.error(); });
    });
  });
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  if (url.origin !== location.origin) return;
  var navigation = request.mode === 'navigate', file = fileOf(url, navigation);
  if (file === null) return;  // not the site's, such as a script named in the address
  // Where the cache cannot be opened (storage partitioned or refused, as in another site's
  // frame), the network serves as if there were no worker.
  event.respondWith((navigation ? servePage(event, file) : serveFile(event, file))
    .catch(function () { return fetch(request); }));
});
