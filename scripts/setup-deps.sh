#!/bin/sh
# Installs the Debian packages a target needs, when they are missing.
# As root it runs apt-get; otherwise it names the packages in one line.
set -e
target="${1:-test}"

# The web page: HTTP server, JSON and the charting library it ships.
base="cmake g++ make libssl-dev nlohmann-json3-dev libnlopt-cxx-dev pkg-config libcpp-httplib-dev libjs-chart.js libtomlplusplus-dev"
# The full-body physics (MuJoCo's CMake package needs qhull) and the probe's FFT.
base="$base libmujoco-dev libqhull-dev libeigen3-dev"
# The browser test drives headless Chromium with playwright-core from npm.
browser="chromium nodejs"
case "$target" in
  run) need="$base" ;;
  docs) need="doxygen python3" ;;
  bench) need="$base libbenchmark-dev gnuplot-nox $browser" ;;
  *) need="$base python3 googletest libgtest-dev libgmock-dev libbenchmark-dev tmux curl clang-14 clang-tidy libclang-rt-14-dev lld-14 ccache gnuplot-nox parallel slurm-wlm munge doxygen $browser" ;;
esac

missing=""
for p in $need; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# Debian ships npm apart from nodejs; other builds of nodejs bring their own.
case "$need" in
  *nodejs*) command -v npm >/dev/null 2>&1 || missing="$missing npm" ;;
esac

# playwright-core, pinned, into build/node of the repo (the browser test finds it there).
install_playwright() {
  case "$need" in *nodejs*) ;; *) return 0 ;; esac
  root=$(cd "$(dirname "$0")/.." && pwd)
  [ -f "$root/build/node/node_modules/playwright-core/package.json" ] && return 0
  echo "setup: installing playwright-core into build/node"
  mkdir -p "$root/build/node"
  npm install --prefix "$root/build/node" --no-audit --no-fund --silent playwright-core@1.66.1 </dev/null
}

if [ -z "$missing" ]; then
  install_playwright
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
  install_playwright
else
  echo "setup: please install these Debian packages first: sudo apt-get install$missing" >&2
  exit 1
fi
