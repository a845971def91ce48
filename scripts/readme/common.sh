# Shared by the README example scripts (sourced, not run). Each script prints
# one README block exactly, from a scratch folder of its own, so that the same
# build always gives the same bytes.
#
#   KINETA     the kineta binary (required; a relative path counts from the
#              repo root)
#   README_DOCS  where pictures go (default: docs/ of the repo); the README
#              check points it at a scratch folder so it never touches the tree
#   README_PAGE  the page the block is for (README.md or docs/NAME.md, default
#              README.md), so that a picture's link works from that page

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

readme_page="${README_PAGE:-README.md}"

# readme_picture NAME.png: the link to the picture docs/NAME.png from the page
# the block is for (the picture itself is written to $readme_docs).
readme_picture() {
  realpath -m --relative-to="$readme_repo/$(dirname "$readme_page")" "$readme_repo/docs/$1"
}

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

# readme_serve [serve arguments]: starts `kineta serve` on a free port of the
# loopback address (over ./storage unless told otherwise), waits until it has
# said where and what it serves (its two lines are in serve.err) and sets
# readme_port; the server ends with the script.
readme_serve() {
  "$KINETA" serve "$@" --web 0 2> serve.err &
  readme_server=$!
  trap 'kill $readme_server 2>/dev/null; rm -rf "$readme_scratch"' EXIT
  readme_port=""
  for _ in $(seq 100); do
    readme_port=$(sed -n 's|^kineta: web page at http://127.0.0.1:\([0-9]*\)/?token=[0-9a-f]*$|\1|p' serve.err)
    [ -n "$readme_port" ] && break
    sleep 0.05
  done
  [ -n "$readme_port" ] || { cat serve.err >&2; echo "$0: kineta serve did not start" >&2; exit 1; }
  readme_token=$(sed -n 's|^kineta: web page at http://127.0.0.1:[0-9]*/?token=\([0-9a-f]*\)$|\1|p' serve.err)
  while [ "$(wc -l < serve.err)" -lt 2 ]; do sleep 0.05; done
}

# readme_serve_lines: what `kineta serve` said, as it says it with --web 8080;
# its token (new at every start) shown as the one readme_token_text gives.
readme_serve_lines() {
  sed "s|127.0.0.1:$readme_port/|127.0.0.1:8080/|; s|token=$readme_token|token=$(readme_token_text)|" \
    serve.err | readme_paths
}

# The token as the examples show it: 32 hex digits, random at every start.
readme_token_text() {
  echo 3f6c0e9a1b7d45e28c90f1a2b3c4d5e6
}
