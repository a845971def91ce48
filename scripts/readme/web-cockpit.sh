#!/bin/sh
# The cockpit's pictures: the Runs view of three runs (the table with its
# badges, the overlay of the last two, docs/web-cockpit.png) and the heat map
# of a small sweep kept with --keep (docs/web-heat-map.png); the block shows
# the sweep and the serve command the heat map is of.
. scripts/readme/common.sh

# P 64 D 4 chatters; then P 16 and P 64 (D 1), each from the same posture.
readme_quiet_session 'y\n0\n64\n4\n4\n30\np64d4\nn\n' run --fast
readme_two_runs
readme_serve
mkdir -p "$readme_docs"
node "$readme_repo/scripts/readme/page-picture.cjs" "http://127.0.0.1:$readme_port/?token=$readme_token" \
  "$readme_docs/web-cockpit.png" "#overlay-angle[data-runs='2']" >&2
kill "$readme_server"
wait "$readme_server" 2>/dev/null || true

echo '```'
echo '$ kineta sweep --joint RFLEG_J1 --p 8,16,32,64 --d 0,1,2 --target 30 --keep grid'
"$KINETA" sweep --joint RFLEG_J1 --p 8,16,32,64 --d 0,1,2 --target 30 --keep grid --jobs 2
readme_serve --storage grid
echo '$ kineta serve --storage grid --web 8080 &'
readme_serve_lines
echo '```'
node "$readme_repo/scripts/readme/page-picture.cjs" "http://127.0.0.1:$readme_port/" \
  "$readme_docs/web-heat-map.png" "#heat-map[data-cells='12']" "#heat" >&2
