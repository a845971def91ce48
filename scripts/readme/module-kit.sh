# Shared by the examples of docs/writing-a-module.md (sourced after common.sh).
# The examples use the kit as its users do: this build installed into a prefix
# of its own (shown as $HOME/kineta-kit: a tilde after "=" would not be
# expanded in a cmake argument), the installed kineta on the PATH, and
# modules made in a folder of their own (shown as ~/modules).
#
# A sanitized kit links only with the compiler that built it, so the module's
# build is given the build's compilers through the environment; ccache, when
# there, keeps the examples quick.

# A user's shell, not a make's: under make test, MAKEFLAGS would have the
# module's build name every folder it enters, and a parallel build would
# interleave its lines.
unset MAKEFLAGS MAKELEVEL MFLAGS CMAKE_BUILD_PARALLEL_LEVEL

kit_build=$(dirname "$readme_bin")
kit_prefix="$readme_scratch/kit"
kit_work="$readme_scratch/work"
cmake --install "$kit_build" --prefix "$kit_prefix" > "$readme_scratch/.install.log" 2>&1 ||
  { cat "$readme_scratch/.install.log" >&2
    echo "$0: cannot install $kit_build (build the kit first:" \
      "cmake --build $kit_build --target kineta_installables)" >&2; exit 1; }
PATH="$kit_prefix/bin:$PATH"
export PATH
CXX=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$kit_build/CMakeCache.txt")
export CXX
kit_cache=$(ccache --get-config cache_dir 2> /dev/null || true)
if [ -n "$kit_cache" ] && mkdir -p "$kit_cache" 2> /dev/null && [ -w "$kit_cache" ]; then
  CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CMAKE_CXX_COMPILER_LAUNCHER
fi
mkdir -p "$kit_work"
cd "$kit_work"

# kit_paths: the prefix and the work folder as the page shows them.
kit_paths() {
  sed -e "s|$kit_prefix|/home/you/kineta-kit|g" -e "s|$kit_work|/home/you/modules|g" | readme_paths
}

# kit_show COMMAND...: prints "$ COMMAND" as typed, runs it (both streams, in
# the order written) and fails the example when it fails.
kit_show() {
  echo "\$ $*" | sed -e "s|$kit_prefix|\$HOME/kineta-kit|g"
  "$@" > "$readme_scratch/.shown" 2>&1 ||
    { cat "$readme_scratch/.shown" >&2; echo "$0: $* failed" >&2; exit 1; }
  kit_paths < "$readme_scratch/.shown"
}

# kit_quietly COMMAND...: runs it with its output dropped; fails loudly.
kit_quietly() {
  "$@" > "$readme_scratch/.quiet" 2>&1 ||
    { cat "$readme_scratch/.quiet" >&2; echo "$0: $* failed" >&2; exit 1; }
}

# kit_source FILE RANGE: the lines of FILE in the sed address range RANGE, as
# a C++ block.
kit_source() {
  echo '```cpp'
  sed -n "$2p" "$1"
  echo '```'
}
