#!/bin/sh
# A step test started from outside the page, as the page starts one: refused
# without the token, refused field by field for bad values, then queued, run
# and listed (the port and the token shown as with --web 8080 and a stand-in).
. scripts/readme/common.sh

mkdir storage
readme_serve
readme_serve_lines > lines.txt
api="http://127.0.0.1:$readme_port/api"
json='Content-Type: application/json'
good='{"joint":"RFLEG_J1","p":16,"i":4,"d":1,"target_deg":30}'
bad='{"joint":"RFLEG_J1","p":70000,"i":4,"d":1,"target_deg":300}'

# What the server has said on the terminal since last asked: its refusals.
shown=2
server_lines() {
  for _ in $(seq 40); do [ "$(wc -l < serve.err)" -gt "$shown" ] && break; sleep 0.05; done
  tail -n +$((shown + 1)) serve.err
  shown=$(wc -l < serve.err)
}

echo '```'
echo '$ kineta serve --web 8080 &'
cat lines.txt
echo "\$ token=$(readme_token_text)   # from the address above"
echo "\$ curl -s -H '$json' -d '$good' http://127.0.0.1:8080/api/runs"
curl -s -H "$json" -d "$good" "$api/runs"
server_lines
echo "\$ curl -s -H \"X-Kineta-Token: \$token\" -H '$json' -d '$bad' http://127.0.0.1:8080/api/runs"
curl -s -H "X-Kineta-Token: $readme_token" -H "$json" -d "$bad" "$api/runs"
server_lines
echo "\$ curl -s -H \"X-Kineta-Token: \$token\" -H '$json' -d '$good' http://127.0.0.1:8080/api/runs"
curl -s -H "X-Kineta-Token: $readme_token" -H "$json" -d "$good" "$api/runs"
echo
for _ in $(seq 600); do
  curl -s "$api/queue" | grep -q '"state":"\(done\|failed\)"' && break
  sleep 0.05
done
echo '$ curl -s http://127.0.0.1:8080/api/queue'
curl -s "$api/queue"
echo
echo '$ curl -s http://127.0.0.1:8080/api/runs.csv | cut -d, -f1-5,13-15,24'
curl -s "$api/runs.csv" | cut -d, -f1-5,13-15,24
echo '```'
