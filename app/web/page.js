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
//  - window.plivoraFrames counts the frames drawn, and window.plivoraFirstFrame says when the
//    first was (performance.now()), for the tests and for anyone curious about the speed.
(function () {
  var ratio = window.devicePixelRatio || 1;
  var pointShaderPending = false;
  window.plivoraFrames = 0;
  window.plivoraFirstFrame = null;
  [window.WebGLRenderingContext, window.WebGL2RenderingContext].forEach(function (Context) {
    if (!Context) return;
    var shaderSource = Context.prototype.shaderSource;
    Context.prototype.shaderSource = function (shader, source) {
      if (source.indexOf('gl_PointSize = u_pointSize;') >= 0) {
        source = source.replace('gl_PointSize = u_pointSize;',
                                'gl_PointSize = u_pointSize * ' + ratio.toFixed(6) + ';');
        pointShaderPending = true;  // the emulation compiles its fragment shader next
      } else if (pointShaderPending && source.indexOf('gl_FragColor') >= 0) {
        source = source.replace(/void main\(\)\s*\{/,
                                '$&\n  if (length(gl_PointCoord - vec2(0.5)) > 0.5) discard;');
        pointShaderPending = false;
      }
      return shaderSource.call(this, shader, source);
    };
    var drawArrays = Context.prototype.drawArrays;
    Context.prototype.drawArrays = function (mode, first, count) {
      if (mode === this.POINTS) {  // one points draw a frame: the particles
        if (window.plivoraFirstFrame === null) window.plivoraFirstFrame = performance.now();
        window.plivoraFrames++;
      }
      return drawArrays.call(this, mode, first, count);
    };
  });

  Module['postRun'] = (Module['postRun'] || []).concat(function () {
    var canvas = Module['canvas'];
    canvas.width = Math.round(canvas.width * ratio);
    canvas.height = Math.round(canvas.height * ratio);
    Module.ctx.viewport(0, 0, canvas.width, canvas.height);  // as a desktop window's resize does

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
})();
