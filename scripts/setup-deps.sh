#!/bin/sh
# Installs the Debian packages a target needs, when they are missing.
# As root it runs apt-get; otherwise it names the packages in one line.
set -e
target="${1:-test}"

base="cmake g++ make libssl-dev nlohmann-json3-dev libnlopt-cxx-dev"
case "$target" in
  run) need="$base" ;;
  bench) need="$base libbenchmark-dev gnuplot-nox" ;;
  *) need="$base googletest libgtest-dev libgmock-dev libbenchmark-dev tmux clang-14 clang-tidy libclang-rt-14-dev gnuplot-nox parallel" ;;
esac

missing=""
for p in $need; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "setup: please install these Debian packages first: sudo apt-get install$missing" >&2
  exit 1
fi
