#!/bin/sh
# The README's first session: menu joint 0 stepped to 30° with P 16, I 4, D 1,
# saved as step30. `make run` shows the same dialogue; fast mode makes it exact.
. scripts/readme/common.sh

echo '```'
echo '$ make run'
readme_session 'y\n0\n16\n4\n1\n30\nstep30\nn\n' run --fast
echo '$'
echo '```'
