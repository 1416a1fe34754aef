// The live page (index.html): the liquid recorded as it is played with, saved as a file or
// shared as a link to the replay page. This is the page's one module: it starts the program,
// reads it once a frame and hands what it read to the modules that draw the controls.
import { controls } from './controls_table.js';
import { isFull } from './fullscreen.js';
import { keyboardPointer, pointerWords, stirring } from './keyboard_pointer.js';
import { liveControls } from './live_controls.js';
import { liveProgram } from './program.js';
import { saveAndShare } from './save_share.js';
import { codeRan, drawn, focusOnPress, registerWorker, startProgram, supported, writeStage }
  from './startup.js';

const $ = (id) => document.getElementById(id);
// The keys table's rows: the stirring keys are keyboard_pointer.js's, the rest the page's own.
const stirRows = controls.filter((row) => stirring.includes(row.name));
const pageRows = controls.filter((row) => !stirring.includes(row.name));
writeStage(document, pointerWords(stirRows));
const ids = ['canvas', 'stage', 'pause', 'restart', 'back', 'fullscreen', 'leave-fullscreen',
             'snapshot', 'state'];
const els = Object.fromEntries(ids.map((id) => [id, $(id)]));

function say(text) {
  $('message').textContent = text;
}

// What the digest is for is said once there is one; its room is kept from the start.
function showDigest(text) {
  $('digest').textContent = text;
  $('digestnote').classList.toggle('shown', text.trim() !== '');
}

function showLink(href) {
  $('link').textContent = href || '';
  if (href) $('link').href = href;
  else $('link').removeAttribute('href');
  showSnippet(href);
}

// The same session as the replay page's embed (?embed), in an iframe ready to copy: as wide as
// the page that holds it up to 500 px, no taller than its screen, and square, so that it fits a
// phone held either way.
function showSnippet(href) {
  $('embedding').hidden = !href;
  $('snippet').value = !href ? '' : '<iframe src="' +
    href.replace('replay.html#', 'replay.html?embed#').replace(/&/g, '&amp;')
        .replace(/"/g, '&quot;') +
    '" width="500" height="500" style="display:block;width:min(100%,500px,100vh);' +
    'height:auto;aspect-ratio:1/1;border:0" title="Plivora" loading="lazy"></iframe>';
}

codeRan(document);
registerWorker(window);
if (supported(window)) {
  let page = null, running = false;
  // Save's state, and with it the controls': enabled once the program runs, disabled when it
  // has failed. Whoever changes it tells the controls.
  const setRunning = (on) => {
    running = on;
    $('save').disabled = $('share').disabled = !on;
    page.running(on);
  };
  // The program could not be fetched, compiled or started, or stopped on a fault: the first
  // failure's words stay.
  const broken = (what) => {
    $('canvas').hidden = true;
    setRunning(false);
    $('failed').textContent = 'Plivora could not run: ' + what + '. Reload the page to try again.';
    $('failed').hidden = false;
  };
  const Module = startProgram(window, {
    names: { script: 'plivora.js', wasm: 'plivora.wasm', program: 'the program' },
    running: () => drawn(window),
    broken,
    module: {
      canvas: $('canvas'),
      // Once main has started the session, before its first step: a browser that asks for
      // less motion gets a still liquid.
      postRun: [() => {
        if (matchMedia('(prefers-reduced-motion: reduce)').matches) page.startPaused();
      }],
      onRuntimeInitialized() {
        setRunning(true);
      },
    },
  });
  const program = liveProgram(Module);
  page = liveControls({ win: window, program, rows: pageRows, els });
  setRunning(false);
  focusOnPress(window, $('canvas'));
  keyboardPointer(window, $('canvas'), stirRows, 'livePage');
  const buttons = saveAndShare({ win: window, session: () => program.session(), link: $('link'),
                                 showDigest, showLink, say });
  $('save').onclick = buttons.save;
  $('share').onclick = buttons.share;
  $('copy-snippet').onclick = () => {
    $('snippet').select();
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText($('snippet').value).then(() => say('copied'), () => {});
    }
  };
  // Once a frame: the program's drawing context for the canvas's size in full screen, and
  // whether the recording has reached its bound.
  const frame = () => {
    requestAnimationFrame(frame);
    page.frame({ gl: Module.ctx || null, full: isFull(document) });
    if (running && $('recording').hidden && program.recordingStopped()) $('recording').hidden = false;
  };
  requestAnimationFrame(frame);
} else {
  $('canvas').hidden = true;
  $('about').hidden = true;
  $('unsupported').hidden = false;
}
