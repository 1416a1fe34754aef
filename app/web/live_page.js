// The live page (index.html): the liquid recorded as it is played with, saved as a file or
// shared as a link to the replay page.
import { startPaused } from './live_controls.js';
import { controls } from './controls_table.js';
import { keyboardPointer, stirring } from './keyboard_pointer.js';
import { liveProgram } from './program.js';
import { makeLink } from './share_link.js';
import { codeRan, drawn, focusOnPress, registerWorker, downloadFile, startProgram, supported }
  from './startup.js';

const $ = (id) => document.getElementById(id);
let program = null;
let presses = 0;  // a press of Save or Share takes over from a Share still being made

function say(text) {
  $('message').textContent = text;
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

function save() {
  ++presses;
  const session = program.session();
  const name = downloadFile(document, new Blob([session.bytes], { type: 'text/plain' }), 'trace');
  $('digest').textContent = session.digest;
  showLink(null);
  say('saved as ' + name);
}

function share() {
  const session = program.session(), mine = ++presses;
  $('digest').textContent = session.digest;
  showLink(null);
  say('');
  makeLink(new URL('replay.html', location.href).href, session.bytes).then((made) => {
    if (mine !== presses) return;  // a later press has taken over
    if (made.refusal) return say(made.refusal);
    showLink(made.link);
    // Where the page may not write the clipboard, the link is selected for the visitor.
    const copyIt = () => {
      if (mine !== presses) return;
      getSelection().selectAllChildren($('link'));
      say('copy this link');
    };
    if (!navigator.clipboard || !navigator.clipboard.writeText) return copyIt();
    navigator.clipboard.writeText(made.link).then(() => {
      if (mine === presses) say('copied');
    }, copyIt);
  }, (error) => {
    if (mine === presses) say('the link could not be made: ' + error.message);
  });
}

function watchRecording() {
  if (program.recordingStopped()) $('recording').hidden = false;
  else setTimeout(watchRecording, 500);
}

codeRan(document);
registerWorker(window);
if (supported(window)) {
  // The program could not be fetched, compiled or started, or stopped on a fault: the first
  // failure's words stay.
  const broken = (what) => {
    $('canvas').hidden = true;
    $('save').disabled = $('share').disabled = true;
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
        if (matchMedia('(prefers-reduced-motion: reduce)').matches) startPaused();
      }],
      onRuntimeInitialized() {
        $('save').disabled = $('share').disabled = false;
        watchRecording();
      },
    },
  });
  program = liveProgram(Module);
  focusOnPress(window, $('canvas'));
  keyboardPointer(window, $('canvas'), controls.filter((row) => stirring.includes(row.name)),
                  'livePage');
  $('save').onclick = save;
  $('share').onclick = share;
  $('copy-snippet').onclick = () => {
    $('snippet').select();
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText($('snippet').value).then(() => say('copied'), () => {});
    }
  };
} else {
  $('canvas').hidden = true;
  $('about').hidden = true;
  $('unsupported').hidden = false;
}
