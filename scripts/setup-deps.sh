#!/bin/sh
# Installs the Debian packages a target needs, when they are missing.
# As root it runs apt-get; otherwise it names the packages in one line.
set -e
target="${1:-test}"

# The web page: HTTP server, JSON and the charting library it ships.
base="cmake g++ make libssl-dev nlohmann-json3-dev libnlopt-cxx-dev pkg-config libcpp-httplib-dev libjs-chart.js libtomlplusplus-dev"
# The full-body physics (MuJoCo's CMake package needs qhull) and the probe's FFT.
base="$base libmujoco-dev libqhull-dev libeigen3-dev"
# The page's chart plugins (zoom, marks, heat map) come from npm, so every
# build needs npm; the browser test drives headless Chromium with playwright-core.
base="$base nodejs"
browser="chromium"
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

# npm packages, pinned, into build/node of the repo: the page's chart plugins
# for every build (the build copies them beside kineta, as it copies Chart.js),
# playwright-core for the browser test. The plugins are the last ones made for
# Debian's Chart.js 3.
page_packages="chartjs-plugin-zoom@1.2.1 hammerjs@2.0.8 chartjs-plugin-annotation@1.4.0 chartjs-chart-matrix@1.3.0 chartjs-plugin-datalabels@2.2.0"
install_npm_packages() {
  root=$(cd "$(dirname "$0")/.." && pwd)
  wanted="$page_packages"
  case "$target" in run) ;; *) wanted="$wanted playwright-core@1.66.1" ;; esac
  absent=""
  for package in $wanted; do
    name=${package%@*}
    version=${package##*@}
    grep -qs "\"version\": \"$version\"" "$root/build/node/node_modules/$name/package.json" ||
      absent="$absent $package"
  done
  [ -z "$absent" ] && return 0
  echo "setup: installing$absent into build/node"
  mkdir -p "$root/build/node"
  npm install --prefix "$root/build/node" --no-audit --no-fund --silent --legacy-peer-deps $absent </dev/null
}

if [ -z "$missing" ]; then
  install_npm_packages
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
  install_npm_packages
else
  echo "setup: please install these Debian packages first: sudo apt-get install$missing" >&2
  exit 1
fi
