#!/bin/sh
# The web page of a storage folder with two runs: what `kineta serve` says, the
# runs table a script can fetch, and a picture of the Runs view overlaying
# both (docs/web-runs.png, taken in headless Chromium).
. scripts/readme/common.sh

readme_quiet_session 'y\n0\n16\n4\n1\n30\np16\ny\n0\n64\n4\n1\n-30\np64\nn\n' run --fast
"$KINETA" serve --web 0 2> serve.err &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$readme_scratch"' EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|^kineta: web page at http://127.0.0.1:\([0-9]*\)/$|\1|p' serve.err)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat serve.err >&2; echo "$0: kineta serve did not start" >&2; exit 1; }
while [ "$(wc -l < serve.err)" -lt 2 ]; do sleep 0.05; done

# The page's port is the one it would have with --web 8080.
echo '```'
echo '$ kineta serve --web 8080 &'
sed "s|127.0.0.1:$port/|127.0.0.1:8080/|" serve.err | readme_paths
echo '$ curl -s http://127.0.0.1:8080/api/runs.csv'
curl -s "http://127.0.0.1:$port/api/runs.csv"
echo '```'

mkdir -p "$readme_docs"
node "$readme_repo/scripts/readme/page-picture.cjs" "http://127.0.0.1:$port/#runs=p16,p64" \
  "$readme_docs/web-runs.png" "#overlay-angle[data-runs='2']" >&2
