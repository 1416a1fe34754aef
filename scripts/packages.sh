# Sourced by the run and test scripts: installs the Debian packages they need when missing.
# On a system without apt-get it names them and stops.

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "plivora: this needs the Debian packages ${missing[*]} (or their equivalents);" \
         "install them and run again." >&2
    exit 1
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || {
      echo "plivora: missing packages ${missing[*]}; install them as root and run again." >&2
      exit 1
    }
    sudo=(sudo)
  fi
  echo "plivora: installing missing Debian packages: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

BUILD_PACKAGES=(cmake g++ make python3 freeglut3-dev libglu1-mesa-dev libgl-dev libx11-dev libgtest-dev
                libbenchmark-dev)
TEST_PACKAGES=(valgrind)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
PACKAGE_PACKAGES=(desktop-file-utils appstream lintian man-db dpkg-dev file gzip)
WINDOW_PACKAGES=(xvfb xauth xdotool x11-apps x11-utils imagemagick python3 libgl1-mesa-dri)
WEB_PACKAGES=(cmake make emscripten node-acorn python3)
BROWSER_PACKAGES=(chromium chromium-driver firefox-esr webkit2gtk-driver xvfb python3-selenium
                  imagemagick)
# npm fetches puppeteer-core, which drives Firefox; a Node.js that brings its own npm needs none.
command -v npm >/dev/null 2>&1 || BROWSER_PACKAGES+=(npm)
CROSS_PACKAGES=(g++-aarch64-linux-gnu qemu-user)
