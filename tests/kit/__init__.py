"""The tests' kit for the window and the browser, imported by the tests as `kit.NAME`:
  xsession   a real X server, a program in it, the mouse and the screenshots; Checks
  browser    the site served on the loopback address, and a browser of each engine
  pages      the live and the replay page as the tests work them
  liquid     the liquid as a picture shows it, and what a drag does to it
  companions plivora-record and plivora-replay driven in the X session
  identity   the class and icon a desktop reads off a window
  trace      the native trace tool as the reference
  link       the share link read and made with Python's zlib, the tests' second codec
  worker     the site's offline worker: a look for a new one asked for from a quiet page
No test imports another test: what two tests share lives here."""
