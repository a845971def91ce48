#!/bin/sh
# What kineta says to a --web it cannot have: a value that is no [ADDR:]PORT,
# and a port another kineta already serves on (shown as 8080; the servers of
# the example take a free port each).
. scripts/readme/common.sh

mkdir storage
readme_serve
port=$readme_port

echo '```'
for value in 99999 localhost :8080; do
  echo "\$ kineta serve --web $value; echo \"status \$?\""
  "$KINETA" serve --web "$value" 2>&1 && status=0 || status=$?
  echo "status $status"
done
echo '$ kineta serve --web 8080 &'
echo "kineta: web page at http://127.0.0.1:8080/?token=$(readme_token_text)"
echo "kineta: serving the runs of $readme_home/storage until Ctrl-C"
echo '$ kineta serve --web 8080; echo "status $?"'
"$KINETA" serve --web "$port" 2> second.err && status=0 || status=$?
sed "s|127.0.0.1:$port:|127.0.0.1:8080:|" second.err
echo "status $status"
echo '```'
