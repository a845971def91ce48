#!/bin/sh
# The module kit as its users meet it, from an install of this build alone:
#   module_kit_test.sh headers BUILD_DIR CXX
#     the installed tree holds the system's headers and nothing of the host or
#     the simulator, and each header compiles alone against the install;
#   module_kit_test.sh tutorial BUILD_DIR CXX
#     the tutorial's steps: kineta new-module hello, an out-of-tree build
#     against the install, a fast run to status 0; then the channel template's
#     two modules joined by their connection table.
# CXX is the compiler of the build: a sanitized kit links only with its own.
set -eu
mode=${1:?usage: module_kit_test.sh headers|tutorial BUILD_DIR CXX}
build=$(cd "${2:?no BUILD_DIR}" && pwd)
cxx=${3:?no CXX}
source_root=$(cd "$(dirname "$0")/../.." && pwd)
# A user's shell, not the make test runs under.
unset MAKEFLAGS MAKELEVEL MFLAGS

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kineta-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/kit"
fail() {
  echo "module_kit_test: $*" >&2
  exit 1
}
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "the install failed"; }

check_headers() {
  folders=$(cd "$prefix/include/kineta" && ls)
  [ "$(echo $folders)" = "comm framework kernel shm wire" ] ||
    fail "installed header folders are '$(echo $folders)', not the system's five"
  ! grep -rn '#include "\(host\|sim\|app\|analysis\|tuning\|web\|cli\)/' "$prefix/include" ||
    fail "installed headers include the host's, the simulator's or the tools' (above)"
  [ -n "$(find "$prefix/include" -name '*.h')" ] || fail "no header installed"
  # Each alone, with the warnings of the tree; a header that needs another
  # one first, or one that is not installed, fails here.
  find "$prefix/include/kineta" -name '*.h' | sort | sed "s|$prefix/include/kineta/||" |
    xargs -P 4 -I{} sh -c 'printf "#include \"%s\"\n" "$1" |
      "$2" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion \
        -Wno-sign-conversion -Werror -I "$3" -x c++ - 2> "$4/$(echo "$1" | tr / _).err" ||
      { echo "$1 does not compile alone:"; cat "$4/$(echo "$1" | tr / _).err"; exit 255; }' \
      sh {} "$cxx" "$prefix/include/kineta" "$scratch" >&2 ||
    fail "an installed header does not compile alone (above)"
}

# configure_and_build FOLDER: as the tutorial does, with the tree's warnings.
configure_and_build() {
  launcher=""
  cache=$(ccache --get-config cache_dir 2> /dev/null || true)
  if [ -n "$cache" ] && mkdir -p "$cache" 2> /dev/null && [ -w "$cache" ]; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
  CXX="$cxx" cmake -S "$1" -B "$1/build" -DCMAKE_PREFIX_PATH="$prefix" $launcher \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror" \
    > "$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; fail "$1 does not configure"; }
  cmake --build "$1/build" > "$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log" >&2; fail "$1 does not build"; }
  ! grep -rl "$source_root" "$1/build/compile_commands.json" "$1/build/CMakeCache.txt" \
    "$1/build/CMakeFiles" ||
    fail "the build of $1 reaches into the source tree (files above)"
}

# run_fast NAME KINETA-ARGUMENTS...: status, stdout and stderr kept apart.
run_fast() {
  name=$1
  shift
  status=0
  kineta run --fast --storage "$scratch/storage" "$@" > "$scratch/$name.out" \
    2> "$scratch/$name.err" < /dev/null || status=$?
  [ "$status" = 0 ] || { cat "$scratch/$name.out" "$scratch/$name.err" >&2; fail "$name ended with status $status"; }
}

check_tutorial() {
  for program in kineta limb_trainer probe; do
    [ -x "$prefix/bin/$program" ] || fail "$program is not installed in bin/"
  done
  PATH="$prefix/bin:$PATH"
  cd "$scratch"
  kineta new-module hello > new-module.out || fail "kineta new-module hello failed"
  grep -q "cmake -S . -B build -DCMAKE_PREFIX_PATH=$prefix\$" new-module.out ||
    fail "new-module did not name the kit's prefix: $(cat new-module.out)"
  configure_and_build hello
  # A sanitized kit and another compiler: a clear refusal at configure time,
  # not a link that fails in the sanitizers' runtime.
  if grep -q 'KINETA_KIT_SANITIZED ON' "$prefix"/lib*/cmake/Kineta/KinetaConfig.cmake; then
    other=clang++-14
    grep -q 'KINETA_KIT_CXX_COMPILER_ID "Clang"' "$prefix"/lib*/cmake/Kineta/KinetaConfig.cmake &&
      other=g++
    if command -v "$other" > /dev/null; then
      ! CXX="$other" cmake -S hello -B hello/other-build -DCMAKE_PREFIX_PATH="$prefix" \
        > "$scratch/other.log" 2>&1 || fail "a sanitized kit configured with $other"
      grep -q "kit was built with the sanitizers by" "$scratch/other.log" ||
        { cat "$scratch/other.log" >&2; fail "no clear refusal of $other"; }
    fi
  fi
  # The tuning module, found beside the installed kineta.
  printf 'n\n' | kineta run --fast --storage "$scratch/storage" > "$scratch/trainer.out" 2>&1 ||
    { cat "$scratch/trainer.out" >&2; fail "the installed limb_trainer did not run"; }
  grep -q 'LimbTrainer continue? (y/n) > ' "$scratch/trainer.out" ||
    { cat "$scratch/trainer.out" >&2; fail "the installed limb_trainer did not ask"; }
  cd hello
  run_fast hello ./build/hello
  times=$(sed -n 's/^\([0-9]\.[0-9][0-9][0-9]\) s  RFLEG_J1 *-\{0,1\}[0-9]*\.[0-9][0-9] deg$/\1/p' "$scratch/hello.out")
  [ "$(echo $times)" = "0.000 0.504 1.000 1.504 2.000" ] ||
    { cat "$scratch/hello.out" >&2; fail "hello printed the angle at '$(echo $times)'"; }
  [ "$(wc -l < "$scratch/hello.out")" = 5 ] || { cat "$scratch/hello.out" >&2; fail "hello printed more than its five lines"; }
  grep -q '^\[oid:[0-9a-f]*,prio:2\] Hello: launched' "$scratch/hello.err" ||
    { cat "$scratch/hello.err" >&2; fail "no launch line in the system log"; }
  # The page of the installed kineta, found in the prefix's share/.
  run_fast hello-web --web 0 ./build/hello
  grep -q '^kineta: web page at http://127.0.0.1:' "$scratch/hello-web.err" ||
    { cat "$scratch/hello-web.err" >&2; fail "the installed kineta did not find its page"; }

  cd "$scratch"
  kineta new-module --template channel talk > /dev/null || fail "kineta new-module --template channel failed"
  configure_and_build talk
  cd talk
  run_fast talk --connect connections.txt ./build/talk_sender ./build/talk_receiver
  printf 'TalkReceiver: received %s\n' 1 2 3 4 5 > "$scratch/talk.expected"
  diff -u "$scratch/talk.expected" "$scratch/talk.out" >&2 || fail "the receiver got other counts"
}

case "$mode" in
  headers) check_headers ;;
  tutorial) check_tutorial ;;
  *) fail "unknown mode $mode" ;;
esac
