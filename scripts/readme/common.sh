# Shared by the README example scripts (sourced, not run). Each script prints
# one README block exactly, from a scratch folder of its own, so that the same
# build always gives the same bytes.
#
#   KINETA     the kineta binary (required; a relative path counts from the
#              repo root)
#   README_DOCS  where pictures go (default: docs/ of the repo); the README
#              check points it at a scratch folder so it never touches the tree

set -eu

readme_repo=$(pwd)
case "${KINETA:?KINETA must name the kineta binary}" in
  /*) ;;
  *) KINETA="$readme_repo/$KINETA" ;;
esac
[ -x "$KINETA" ] || { echo "$0: KINETA=$KINETA is not an executable" >&2; exit 1; }
readme_bin=$(dirname "$KINETA")
readme_docs="${README_DOCS:-$readme_repo/docs}"
case "$readme_docs" in
  /*) ;;
  *) readme_docs="$readme_repo/$readme_docs" ;;
esac

readme_scratch=$(mktemp -d "${TMPDIR:-/tmp}/kineta-readme.XXXXXX")
trap 'rm -rf "$readme_scratch"' EXIT
cd "$readme_scratch"

# The folder a user runs kineta in, as the README shows it.
readme_home=/home/you/kineta

# Replaces the scratch folder's path by the user's folder in what it copies.
readme_paths() {
  sed "s|$readme_scratch|$readme_home|g"
}

# readme_session ANSWERS [kineta arguments]: runs a fast session with the
# answers (printf format, one per line) on stdin and prints what the terminal
# shows: stdout and stderr in the order written, each answer after its prompt.
readme_session() {
  answers=$1
  shift
  # shellcheck disable=SC2059
  printf "$answers" > "$readme_scratch/.answers"
  "$KINETA" "$@" < "$readme_scratch/.answers" 2>&1 |
    awk -v answers="$readme_scratch/.answers" '
      BEGIN { n = 0; while ((getline line < answers) > 0) typed[++n] = line; RS = "> " }
      { printf "%s", $0; if (NR <= n) printf "> %s\n", typed[NR] }' |
    readme_paths
}

# readme_quiet_session ANSWERS [kineta arguments]: the same session, output
# dropped (for examples that show what it left behind); fails loudly.
readme_quiet_session() {
  answers=$1
  shift
  # shellcheck disable=SC2059
  printf "$answers" | "$KINETA" "$@" > "$readme_scratch/.session.log" 2>&1 ||
    { cat "$readme_scratch/.session.log" >&2; echo "$0: kineta $* failed" >&2; exit 1; }
}

# readme_two_runs: leaves storage/KINETA/MW/DATA/P/p16 and p64, two 30° steps
# of menu joint 0 from the same posture, with P 16 and P 64 (I 4, D 1), each
# in a session of its own, and their journal.
readme_two_runs() {
  readme_quiet_session 'y\n0\n16\n4\n1\n30\np16\nn\n' run --fast
  readme_quiet_session 'y\n0\n64\n4\n1\n30\np64\nn\n' run --fast
}
