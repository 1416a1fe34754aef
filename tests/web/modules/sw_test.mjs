// The offline worker (app/web/sw.js) under node, its code as the build writes it (the hashes of
// a small site of the test's own), with a cache store and a network of the test's own: it keeps
// only the files this build made and serves none that fails its hash, it answers only its own
// site's files within its scope, and it drops only its own older caches.
// usage: node --test tests/web/modules/sw_test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const scope = 'https://site.test/plivora/';
const site = {
  './': '<!doctype html><title>Plivora</title>',
  'replay.html': '<!doctype html><title>Plivora (replay)</title>',
  'replay.js': 'var Module = {};',
  'site.css': 'body { margin: 0 }',
};
const PORTAL = '<!doctype html><title>Wi-Fi</title><p>Please log in.</p>';
const sha256 = (text) => createHash('sha256').update(text).digest('hex');

// A cache store as a browser keeps one: each cache a map of what was put, whose bodies can be
// read again at each match.
function cacheStore() {
  const caches = new Map();
  let puts = 0, room = Infinity;  // the puts the store takes before it is full
  const open = (name) => {
    if (!caches.has(name)) caches.set(name, new Map());
    const kept = caches.get(name);
    return {
      async put(key, response) {
        if (++puts > room) throw new DOMException('the store is full', 'QuotaExceededError');
        kept.set(String(key), { body: await response.arrayBuffer(), status: response.status,
                                type: response.headers.get('Content-Type') });
      },
      async match(key) {
        const entry = kept.get(String(key));
        return entry && new Response(entry.body.slice(0), {
          status: entry.status, headers: entry.type ? { 'Content-Type': entry.type } : {} });
      },
      async delete(key) { return kept.delete(String(key)); },
    };
  };
  return {
    caches,
    roomFor: (count) => { puts = 0, room = count; },
    api: {
      has: async (name) => caches.has(name),
      open: async (name) => open(name),
      delete: async (name) => caches.delete(name),
      keys: async () => [...caches.keys()],
    },
    bytes: (name, key) => caches.get(name) && caches.get(name).get(key) &&
                          new TextDecoder().decode(caches.get(name).get(key).body),
  };
}

// The worker, with `network` answering each file by its name relative to the scope (a body,
// or null for a connection that fails); what it fetched is in `fetched`.
function startWorker(network = { ...site }) {
  const hashes = Object.entries(site).map(([file, body]) => `'${file}': '${sha256(body)}'`);
  const source = readFileSync(new URL('../../../app/web/sw.js', import.meta.url), 'utf8')
    .replace('@VERSION@', 'test').replace('@HASHES@', hashes.join(', '));
  const store = cacheStore(), listeners = {}, fetched = [];
  class Request {
    constructor(input, init = {}) {
      this.url = new URL(input.url || input, scope).href;
      this.method = init.method || input.method || 'GET';
      this.mode = init.mode || input.mode || 'cors';
    }
  }
  const fetch = async (request) => {
    const url = new URL(request.url || request, scope);
    fetched.push(url.href);
    const file = url.href === scope ? './' : url.href.slice(scope.length).split('?')[0];
    const body = url.href.startsWith(scope) ? network[file] : undefined;
    if (body === null) throw new TypeError('Failed to fetch');
    return body === undefined ? new Response('not found', { status: 404 })
                              : new Response(body, { status: 200,
                                                     headers: { 'Content-Type': 'text/plain' } });
  };
  const self = { registration: { scope }, addEventListener: (type, f) => { listeners[type] = f; } };
  vm.runInNewContext(source, {
    self, caches: store.api, fetch, Request, Response, URL, crypto, location: new URL('sw.js', scope),
    Promise, Uint8Array, Array, Object, Error,
  });
  const cached = () => store.caches.has('plivora-test');
  // An event of `type`: what its waitUntil and respondWith were handed, settled.
  async function dispatch(type, fields = {}) {
    const waited = [];
    let answered = null;
    listeners[type]({ ...fields, waitUntil: (p) => waited.push(p),
                      respondWith: (p) => { answered = p; } });
    const response = answered ? await answered : null;
    const cachedWhenAnswered = cached();
    const outcomes = await Promise.allSettled(waited);
    return { response, cachedWhenAnswered,
             rejected: outcomes.filter((o) => o.status === 'rejected') };
  }
  const request = (path, { method = 'GET', mode = 'cors' } = {}) =>
    dispatch('fetch', { request: new Request(new URL(path, scope).href, { method, mode }) });
  return { store, dispatch, request, fetched, network };
}
const text = async (response) => response && new TextDecoder().decode(await response.arrayBuffer());

test('installed, it keeps every file as this build made it, and serves them offline', async () => {
  const worker = startWorker();
  assert.deepEqual((await worker.dispatch('install')).rejected, []);
  for (const [file, body] of Object.entries(site))
    assert.equal(worker.store.bytes('plivora-test', file), body, file);
  for (const file of Object.keys(site)) worker.network[file] = null;  // offline
  assert.equal(await text((await worker.request('replay.js')).response), site['replay.js']);
  assert.equal(await text((await worker.request('replay.html?trace=x.trace',
                                                { mode: 'navigate' })).response),
               site['replay.html']);
  assert.equal(await text((await worker.request('replay', { mode: 'navigate' })).response),
               site['replay.html'], 'the pretty path a host may redirect to');
  assert.equal(await text((await worker.request('', { mode: 'navigate' })).response), site['./']);
});

test('a file of other bytes (a portal\'s page, another build\'s) fails the install whole',
     async () => {
  const worker = startWorker({ ...site, 'replay.js': PORTAL });
  const { rejected } = await worker.dispatch('install');
  assert.equal(rejected.length, 1);
  assert.equal(worker.store.caches.has('plivora-test'), false, 'no cache is left');
  // The store full after two of the files: none of them is kept.
  const full = startWorker();
  full.store.roomFor(2);
  assert.equal((await full.dispatch('install')).rejected.length, 1);
  assert.equal(full.store.caches.has('plivora-test'), false, 'no cache is left half filled');
});

test('a cache holding wrong bytes never serves them', async () => {
  const worker = startWorker();
  await worker.dispatch('install');
  const tamper = (file, body) => worker.store.caches.get('plivora-test')
    .set(file, { body: new TextEncoder().encode(body).buffer, status: 200, type: 'text/plain' });
  // A file: fetched again, and served only with this build's bytes.
  tamper('replay.js', PORTAL);
  assert.equal(await text((await worker.request('replay.js')).response), site['replay.js']);
  assert.equal(worker.store.bytes('plivora-test', 'replay.js'), undefined, 'the wrong one dropped');
  tamper('replay.js', PORTAL);
  worker.network['replay.js'] = PORTAL;  // the network no better
  const refused = (await worker.request('replay.js')).response;
  assert.equal(refused.type, 'error', 'an error, not the wrong bytes');
  // A page of a cache not whole: the network's, and the cache dropped before it is answered.
  tamper('site.css', PORTAL);
  worker.network['replay.js'] = site['replay.js'];
  const page = await worker.request('replay.html', { mode: 'navigate' });
  assert.equal(await text(page.response), site['replay.html']);
  assert.equal(page.cachedWhenAnswered, false, 'the cache not whole is gone before the page ' +
                                               'is answered, so none of its files serves it');
  assert.equal(worker.store.bytes('plivora-test', 'site.css'), site['site.css'],
               'filled again with this build\'s files');
  // Offline, a page whose cache is not whole serves what is left of it, never a wrong file.
  tamper('site.css', PORTAL);
  for (const file of Object.keys(site)) worker.network[file] = null;
  assert.equal(await text((await worker.request('replay.html', { mode: 'navigate' })).response),
               site['replay.html']);
  const css = (await worker.request('site.css')).response;
  assert.notEqual(await text(css), PORTAL);
});

test('requests outside its scope or its site, or not a file of it, are left to the network',
     async () => {
  const worker = startWorker();
  await worker.dispatch('install');
  const cases = [
    ['https://site.test/other/replay.js', {}, 'another path of the origin'],
    ['https://site.test/plivora-old/replay.js', {}, 'a path that only begins as the scope'],
    ['https://site.test/replay.js', {}, 'above the scope'],
    ['https://site.test/another/replay.js', {}, 'a path as long as the scope\'s'],
    ['https://other.test/plivora/replay.js', {}, 'another origin'],
    [scope + 'replay.js', { method: 'POST' }, 'not a GET'],
    [scope + 'replay.js?v=2', {}, 'a file with a query'],
    [scope + 'sessions/stir.trace', {}, 'not a file it keeps'],
    [scope + 'sw.js', {}, 'the worker itself'],
    [scope + 'unknown.html', { mode: 'navigate' }, 'a page it does not have'],
    ['https://site.test/other/replay.html', { mode: 'navigate' }, 'a page outside the scope'],
  ];
  for (const [url, options, what] of cases)
    assert.equal((await worker.request(url, options)).response, null, what);
});

test('once active, it drops its own older caches and no one else\'s', async () => {
  const worker = startWorker();
  await worker.dispatch('install');
  for (const name of ['plivora-0123456789abcdef', 'someone-else', 'plivora', 'my-plivora-'])
    await worker.store.api.open(name);
  await worker.dispatch('activate');
  assert.deepEqual([...worker.store.caches.keys()].sort(),
                   ['my-plivora-', 'plivora', 'plivora-test', 'someone-else']);
});
