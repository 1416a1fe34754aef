// The replay page's one classic script, before its module: a frame sandboxed without
// allow-same-origin gives the page an origin of its own, so the site's modules and program are
// another origin's and never arrive, while a classic script still does. This alone runs there,
// to say so at once instead of after the wait for a slow network.
'use strict';
(function () {
  if (self.origin !== 'null' || location.protocol === 'file:') return;
  const said = document.getElementById('unloaded');
  said.textContent = 'Plivora cannot run in this frame: it is sandboxed without ' +
    'allow-same-origin, which Plivora needs to load its code from its own site. The page ' +
    'that holds the frame must add allow-same-origin to its sandbox, beside allow-scripts.';
  said.style.animation = 'none';
  document.querySelector('main').hidden = true;
})();
