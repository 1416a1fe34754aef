// The GIF's player (gif_player.html): the replay program once more, in a frame the replay page
// keeps out of sight, so that its frames are drawn by the same player and drawing as the
// page's while the page goes on playing. The page drives it (gif.js) through what this puts
// in window.plivoraGifPlayer; ?half draws at half size. The frame's one module.

// The player's memory grows to 1 GiB at most, not to the program's own 4 GiB beside the
// page's program: a store that outgrows it is out of memory in moments, as the program says
// of any store past its bound. Only this frame's WebAssembly is held to it.
const kMostMemory = 1 << 30;

// The frame `win` made ready for the program, then the program started in it.
function startPlayer(win) {
  // program_pre.js scales the drawing by this instead of the screen's density.
  win.plivoraPixelRatio = /(^|[?&])half(&|$)/.test(win.location.search.slice(1)) ? 0.5 : 1;
  const grow = win.WebAssembly.Memory.prototype.grow;
  win.WebAssembly.Memory.prototype.grow = function (pages) {
    if (this.buffer.byteLength + pages * 65536 > kMostMemory) {
      throw new RangeError('the GIF\'s player holds at most ' + kMostMemory + ' bytes');
    }
    return grow.call(this, pages);
  };
  const Module = win.Module = {
    canvas: win.document.getElementById('canvas'),
    printErr(text) {
      if (!/^WARNING: using emscripten GL/.test(text)) console.warn(text);
    },
    onAbort() { win.plivoraGifPlayer = { failed: true }; },
    // Once the program has opened its window and program_pre.js has sized it (its postRun is
    // next).
    postRun: [() => {
      setTimeout(() => { win.plivoraGifPlayer = { module: Module, most: kMostMemory }; }, 0);
    }],
  };
  const script = win.document.createElement('script');
  script.onerror = () => { win.plivoraGifPlayer = { failed: true }; };
  script.src = 'replay.js';
  win.document.body.appendChild(script);
}

startPlayer(window);
