#!/bin/sh
# docs/writing-a-module.md: a part of hello.cc as kineta new-module writes it.
. scripts/readme/common.sh
. "$readme_repo/scripts/readme/module-kit.sh"

kit_quietly kineta new-module hello
kit_source hello/hello.cc "/^\\/\\/ The module's globals/,/^};/"
