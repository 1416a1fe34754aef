#!/usr/bin/env bash
# Builds the browser site if needed and serves it on the loopback address only:
# scripts/serve-web.sh [--port N] (8000 by default). Any static web server would do as well.
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/.."
. scripts/packages.sh
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --port) [ $# -ge 2 ] || { echo "serve-web.sh: --port needs a number" >&2; exit 2; }
            port=$2; shift 2 ;;
    -h|--help) echo "usage: scripts/serve-web.sh [--port N]"; exit 0 ;;
    *) echo "serve-web.sh: unknown argument $1 (usage: scripts/serve-web.sh [--port N])" >&2
       exit 2 ;;
  esac
done
case "$port" in ''|*[!0-9]*) echo "serve-web.sh: --port needs a number" >&2; exit 2 ;; esac
# One a port can be; leading zeros dropped first, so that no length of digits overflows.
port=${port##+(0)}
if [ ${#port} -gt 5 ] || [ "${port:-0}" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "serve-web.sh: --port must be from 1 to 65535" >&2; exit 2
fi
ensure_packages "${WEB_PACKAGES[@]}"
export NODE_PATH=/usr/share/nodejs  # emscripten's optimizer finds node-acorn there
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" >/dev/null
# The address is announced once the port is bound, and a port in use is one line.
exec /usr/bin/python3 - "$port" build/web/site <<'SERVE'
import functools, http.server, sys
port, site = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    print(f"serve-web.sh: cannot serve on 127.0.0.1:{port}: {error.strerror}", file=sys.stderr)
    sys.exit(1)
print(f"Plivora is at http://127.0.0.1:{port}/ (Ctrl-C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
SERVE
