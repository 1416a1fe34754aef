// plivora-trace.js under node reads a pipe, a FIFO or /dev/stdin as the native tool does.
// Emscripten's raw node file system takes every file it opens for a seekable one and reads it
// at a position, which node refuses for a pipe ("Invalid seek"); a file opened is seekable
// here only when it is a regular file or a block device, and is read from where it stands
// otherwise.
Module['preRun'] = (Module['preRun'] || []).concat(function () {
  var open = FS.open;
  FS.open = function () {
    var stream = open.apply(this, arguments);
    if (stream && stream.nfd !== undefined && !stream.stream_ops) {
      var status = require('fs').fstatSync(stream.nfd);
      stream.seekable = status.isFile() || status.isBlockDevice();
    }
    return stream;
  };
});
