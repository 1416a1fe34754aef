// Firefox for the browser tests, driven over WebDriver BiDi by puppeteer-core (Debian has no
// geckodriver). browser.py starts this with its options as JSON in argv[2] and sends one JSON
// request a line on stdin; each gets one JSON line on stdout: {ok, value} or {ok: false, error}.
// Requests are answered in order, one at a time, as a WebDriver session would.
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

const options = JSON.parse(process.argv[2] || '{}');
const errors = [];

const browser = await puppeteer.launch({
  browser: 'firefox',
  executablePath: options.executable || '/usr/bin/firefox-esr',
  headless: true,
  userDataDir: options.profile,
  extraPrefsFirefox: options.prefs || {},
  // Headless Firefox finds no WebGL on a machine without a GPU unless Mesa's software
  // renderer is offered through EGL.
  env: { ...process.env, MOZ_WEBGL_FORCE_EGL: '1', LIBGL_ALWAYS_SOFTWARE: '1',
         EGL_PLATFORM: 'surfaceless' },
});
const page = await browser.newPage();
page.on('console', message => {
  if (message.type() === 'error') errors.push(message.text());
});
page.on('pageerror', error => errors.push(String(error && error.message || error)));
await page.setViewport({ width: options.width || 800, height: options.height || 700 });

const requests = {
  version: async () => (await browser.version()).replace(/^firefox\//i, 'Firefox '),
  goto: async ({ url }) => { await page.goto(url); },
  // As WebDriver's execute script: a function body, its arguments in `arguments`.
  eval: async ({ source, args }) => page.evaluate(
    `(function () { ${source}\n}).apply(null, ${JSON.stringify(args || [])})`),
  // The same inside the iframe that `selector` finds, of whatever origin; a list of selectors
  // finds a frame in a frame.
  frameEval: async ({ selector, source, args }) => {
    let frame = page;
    for (const one of [].concat(selector)) frame = await (await frame.$(one)).contentFrame();
    return frame.evaluate(`(function () { ${source}\n}).apply(null, ${JSON.stringify(args || [])})`);
  },
  mouse: async ({ kind, x, y, button }) => {
    if (kind === 'move') return page.mouse.move(x, y);
    return kind === 'down' ? page.mouse.down({ button }) : page.mouse.up({ button });
  },
  screenshot: async ({ selector }) =>
    (await page.$(selector)).screenshot({ encoding: 'base64' }),
  view: async () => page.screenshot({ encoding: 'base64' }),
  viewport: async ({ width, height }) => page.setViewport({ width, height }),
  key: async ({ key }) => page.keyboard.press(key),
  // A key held and let go, as a finger does: down, then up when asked.
  keyDown: async ({ key }) => page.keyboard.down(key),
  keyUp: async ({ key }) => page.keyboard.up(key),
  upload: async ({ selector, path }) => (await page.$(selector)).uploadFile(path),
  errors: async () => errors.splice(0),
  // The page sent to the background behind a new, empty tab (the page's requests go on).
  newTab: async () => { await (await browser.newPage()).bringToFront(); },
  hiddenState: async () => page.evaluate('document.visibilityState'),
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  const request = JSON.parse(line);
  if (request.op === 'close') break;
  let answer;
  try {
    answer = { ok: true, value: await requests[request.op](request) ?? null };
  } catch (error) {
    answer = { ok: false, error: String(error && error.message || error) };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
await browser.close();
