#!/bin/sh
# The web page of a storage folder with two runs: what `kineta serve` says, the
# runs table a script can fetch, and a picture of the Runs view overlaying
# both (docs/web-runs.png, taken in headless Chromium).
. scripts/readme/common.sh

readme_two_runs
readme_serve

# The page's port is the one it would have with --web 8080.
echo '```'
echo '$ kineta serve --web 8080 &'
readme_serve_lines
echo '$ curl -s http://127.0.0.1:8080/api/runs.csv'
curl -s "http://127.0.0.1:$readme_port/api/runs.csv"
echo '```'

mkdir -p "$readme_docs"
node "$readme_repo/scripts/readme/page-picture.cjs" "http://127.0.0.1:$readme_port/#runs=p16,p64" \
  "$readme_docs/web-runs.png" "#overlay-angle[data-runs='2']" >&2
