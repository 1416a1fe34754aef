// The browser's side of plivora, run before the program starts: what a desktop window gives
// the program and WebGL does not. The program itself is unchanged.
//  - Sharp on a high-density screen: once GLUT has opened its 500 x 500 "window", the
//    canvas's backing store becomes 500 x 500 screen pixels times devicePixelRatio (its CSS
//    size stays 500 x 500). GLUT maps the pointer into the backing store and reports its size,
//    so the force centre stays under the cursor.
//  - Points as the desktop draws them: WebGL has no point smoothing, so the point shader of
//    the fixed-pipeline emulation discards what lies outside the disc, and its size, given in
//    pixels, is scaled to the backing store.
//  - The motion callback gets where the pointer is now: emscripten's GLUT hands it the
//    position before the event's, so the force centre would trail the cursor by an event
//    (a whole drag, for a finger that touches and slides once).
//  - The right button repels instead of opening the canvas's menu.
//  - A lost WebGL context comes back: the loss is accepted (preventDefault), and once the
//    browser restores the context the emulation's shaders and buffers are made again, with the
//    clear colour and viewport the program set, and drawing goes on.
//  - Drawn once a displayed frame, and only when what it shows has changed: the program steps
//    from GLUT's idle callback, far more often than the screen shows a frame, and asks for a
//    drawing with glutPostRedisplay, which here only notes it; the drawing is made at the next
//    animation frame, of the state then. A resize of the canvas and a restored context ask for
//    one too. A canvas out of view (a hidden tab, an embed scrolled away) draws nothing until
//    it is seen again, and then draws once.
//  - window.plivoraFrames counts the frames drawn, and window.plivoraFirstFrame says when the
//    first was (performance.now()), for the tests and for anyone curious about the speed;
//    window.plivoraTicks counts the animation frames seen, drawn or not: the tests' clock.
//  - The program's .wasm is fetched and started here, not by emscripten's loader, whose
//    failures (a cut connection, a wrong answer, a file cut short) end in an uncaught
//    rejection and a blank page: each is said in words through Module.cannotStart(words),
//    which the page defines. Module.scriptRan tells the page that this script ran at all: an
//    error before it did is the script's own (cut short, or a page of HTML in its place).
// The patches to emscripten's generated code each check that they took: one that missed (the
// generated code changed) is said at start with console.error, which the tests look for.
(function () {
  var script = document.currentScript ? document.currentScript.src : '';
  var programUrl = script.replace(/\.js(\?.*)?$/, '.wasm');
  var programName = programUrl.split('/').pop(), scriptName = script.split('/').pop();
  var kStallMs = 20000;  // nothing arriving for this long is a connection gone silent
  Module['scriptRan'] = true;

  function cannotStart(words) {
    if (Module['cannotStart']) Module['cannotStart'](words);
    else console.error(words);
  }
  function said(words) {
    var error = new Error(words);
    error.said = true;
    return error;
  }

  // The program's bytes and the type the server gave them; any failure in words.
  function fetchProgram() {
    var control = new AbortController(), timer = 0, stalled = false;
    function watch() {
      clearTimeout(timer);
      timer = setTimeout(function () { stalled = true; control.abort(); }, kStallMs);
    }
    watch();
    return fetch(programUrl, { credentials: 'same-origin', signal: control.signal })
      .then(function (response) {
        if (!response.ok) {
          throw said(programName + ' could not be loaded: the server answered ' +
                     response.status + ' ' + response.statusText);
        }
        var type = response.headers.get('Content-Type') || 'no type';
        var reader = response.body.getReader(), chunks = [], size = 0;
        function next() {
          return reader.read().then(function (part) {
            watch();
            if (part.done) return;
            chunks.push(part.value);
            size += part.value.length;
            return next();
          });
        }
        return next().then(function () {
          var bytes = new Uint8Array(size), at = 0;
          chunks.forEach(function (chunk) { bytes.set(chunk, at); at += chunk.length; });
          return { bytes: bytes, type: type };
        });
      })
      .catch(function (error) {
        if (error.said) throw error;
        throw said(programName + (stalled ? ' could not be loaded: nothing arrived for ' +
                                            kStallMs / 1000 + ' s'
                                          : ' could not be loaded: the connection failed'));
      })
      .finally(function () { clearTimeout(timer); });
  }

  Module['instantiateWasm'] = function (imports, receive) {
    fetchProgram().then(function (got) {
      return WebAssembly.instantiate(got.bytes, imports).catch(function (error) {
        if (error instanceof WebAssembly.CompileError) {
          throw said(programName + ' arrived damaged or is not the program' +
                     (got.type === 'application/wasm' ? '' : ' (it came as ' + got.type + ')'));
        }
        throw said(programName + ' does not fit ' + scriptName + ', as if of another build (' +
                   error.message + ')');
      });
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (error) {
      cannotStart(error.said ? error.message
                             : programName + ' could not be started (' + error.message + ')');
    });
    return {};  // the exports come through `receive`
  };
})();

(function () {
  var ratio = window.plivoraPixelRatio || window.devicePixelRatio || 1;  // the GIF's: its own
  var pointShaderPending = false;
  var patched = { pointSize: false, disc: false, checked: false };
  var state = { clearColor: null, viewport: null };  // what a restored context is given again
  window.plivoraFrames = 0;
  window.plivoraFirstFrame = null;
  window.plivoraContextsRestored = 0;
  window.plivoraTicks = 0;
  function missed(patch) {
    console.error('program_pre.js: ' + patch + ' did not apply; emscripten\'s generated code has changed');
  }
  [window.WebGLRenderingContext, window.WebGL2RenderingContext].forEach(function (Context) {
    if (!Context) return;
    var shaderSource = Context.prototype.shaderSource;
    Context.prototype.shaderSource = function (shader, source) {
      if (source.indexOf('gl_PointSize = u_pointSize;') >= 0) {
        source = source.replace('gl_PointSize = u_pointSize;',
                                'gl_PointSize = u_pointSize * ' + ratio.toFixed(6) + ';');
        pointShaderPending = patched.pointSize = true;  // its fragment shader comes next
      } else if (pointShaderPending && source.indexOf('gl_FragColor') >= 0) {
        var disc = source.replace(/void main\(\)\s*\{/,
                                  '$&\n  if (length(gl_PointCoord - vec2(0.5)) > 0.5) discard;');
        patched.disc = patched.disc || disc !== source;
        source = disc;
        pointShaderPending = false;
      }
      return shaderSource.call(this, shader, source);
    };
    var drawArrays = Context.prototype.drawArrays;
    Context.prototype.drawArrays = function (mode, first, count) {
      if (mode === this.POINTS) {  // one points draw a frame: the particles
        if (window.plivoraFirstFrame === null) window.plivoraFirstFrame = performance.now();
        window.plivoraFrames++;
        if (!patched.checked) {  // by the first points drawn, both shaders have been given
          patched.checked = true;
          if (!patched.pointSize) missed('the point size scaling of the point shader');
          if (!patched.disc) missed('the round points of the point shader');
        }
      }
      return drawArrays.call(this, mode, first, count);
    };
    var clearColor = Context.prototype.clearColor, viewport = Context.prototype.viewport;
    Context.prototype.clearColor = function () {
      state.clearColor = Array.prototype.slice.call(arguments);
      return clearColor.apply(this, arguments);
    };
    Context.prototype.viewport = function () {
      state.viewport = Array.prototype.slice.call(arguments);
      return viewport.apply(this, arguments);
    };
  });

  // glutPostRedisplay, which emscripten's GLUT answers with a drawing of its own at the next
  // animation frame, only notes the wish (the program calls it through its imports, which are
  // made of this global after this script has run); frame() below draws.
  var wanted = false, inView = true, drawnSize = '';
  if (typeof window._glutPostRedisplay === 'function') {
    window._glutPostRedisplay = function () { wanted = true; };
  } else {
    missed('the drawing once a frame');  // GLUT's glutPostRedisplay is named otherwise now
  }
  function frame() {
    window.plivoraTicks++;
    requestAnimationFrame(frame);
    var canvas = Module['canvas'];
    if (typeof GLUT !== 'object' || !GLUT.displayFunc || !Module.ctx) return;  // not yet started
    var size = canvas.width + 'x' + canvas.height;  // a resize clears the canvas
    if (size !== drawnSize) wanted = true;
    // The first frame is drawn wherever the canvas is: it says the program runs.
    if (!wanted || (!inView && window.plivoraFrames > 0) || Module.ctx.isContextLost()) return;
    wanted = false;
    drawnSize = size;
    Browser.mainLoop.runIter(function () { getWasmTableEntry(GLUT.displayFunc)(); });
  }
  requestAnimationFrame(frame);
  // Out of view, nothing is drawn; back in view, the state then is drawn once, in case the
  // browser let go of the picture meanwhile.
  if (window.IntersectionObserver) {
    new IntersectionObserver(function (seen) {
      var now = seen[seen.length - 1].isIntersecting;
      if (now && !inView) wanted = true;
      inView = now;
    }).observe(Module['canvas']);
  }
  document.addEventListener('visibilitychange', function () {
    if (!document.hidden) wanted = true;
  });

  // GLUT adds its own mousemove handler while the program starts; the one below replaces it,
  // so the one added is noted here, to be taken away for certain.
  var addListener = window.addEventListener, glutMousemove = [];
  window.addEventListener = function (type, listener) {
    if (type === 'mousemove') glutMousemove.push(listener);
    return addListener.apply(this, arguments);
  };

  // Everything the emulation made in the lost context, made again in the restored one: the
  // shader programs (compiled again when next drawn, through the patches above), the vertex
  // and index buffers, and the state the program set once at start.
  function remakeDrawing() {
    var gl = Module.ctx;
    GLImmediate.rendererCache = GLImmediate.MapTreeLib.create();
    GLImmediate.currentRenderer = GLImmediate.lastRenderer = null;
    GLImmediate.lastArrayBuffer = GLImmediate.lastProgram = null;
    GLImmediate.fixedFunctionProgram = 0;
    GL.currProgram = GL.currArrayBuffer = GL.currElementArrayBuffer = 0;
    GL.generateTempBuffers(true, GL.currentContext);
    if (state.clearColor) gl.clearColor.apply(gl, state.clearColor);
    if (state.viewport) gl.viewport.apply(gl, state.viewport);
    wanted = true;
    window.plivoraContextsRestored++;
  }

  Module['postRun'] = (Module['postRun'] || []).concat(function () {
    var canvas = Module['canvas'];
    canvas.width = Math.round(canvas.width * ratio);
    canvas.height = Math.round(canvas.height * ratio);
    Module.ctx.viewport(0, 0, canvas.width, canvas.height);  // as a desktop window's resize does

    if (typeof GLImmediate !== 'object' || !GLImmediate.MapTreeLib ||
        typeof GL.generateTempBuffers !== 'function') {
      missed('the remaking of the drawing for a restored context');  // its names are gone
    }
    if (GLUT.requestedAnimationFrame) missed('the drawing once a frame');  // GLUT's own ran
    window.addEventListener = addListener;
    if (glutMousemove.indexOf(GLUT.onMousemove) < 0) {
      missed('the removal of GLUT\'s own mousemove handler');  // two would run
    }
    window.removeEventListener('mousemove', GLUT.onMousemove, true);
    GLUT.onMousemove = function (event) {
      var lastX = Browser.mouseX, lastY = Browser.mouseY;
      Browser.calculateMouseEvent(event);
      if (Browser.mouseX == lastX && Browser.mouseY == lastY) return;
      if (GLUT.buttons != 0 && GLUT.motionFunc) {
        event.preventDefault();
        GLUT.saveModifiers(event);
        getWasmTableEntry(GLUT.motionFunc)(Browser.mouseX, Browser.mouseY);
      }
    };
    window.addEventListener('mousemove', GLUT.onMousemove, true);
  });
  Module['canvas'].addEventListener('contextmenu', function (event) {
    event.preventDefault();
  });
  Module['canvas'].addEventListener('webglcontextlost', function (event) {
    event.preventDefault();  // without it the browser never restores the context
  });
  Module['canvas'].addEventListener('webglcontextrestored', remakeDrawing);
})();
