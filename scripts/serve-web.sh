#!/usr/bin/env bash
# Builds the browser site if needed and serves it on the loopback address only:
# scripts/serve-web.sh [--port N] (8000 by default). Any static web server would do as well.
set -euo pipefail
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
ensure_packages "${WEB_PACKAGES[@]}"
export NODE_PATH=/usr/share/nodejs  # emscripten's optimizer finds node-acorn there
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" >/dev/null
echo "Plivora is at http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
