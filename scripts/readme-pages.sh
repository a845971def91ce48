# Sourced by check-readme.sh and update-readme.sh: the pages whose examples are
# generated, the README and every page of the manual in docs/. Run from the
# repo root.
readme_pages() {
  printf '%s\n' README.md
  for page in docs/*.md; do
    [ -f "$page" ] && printf '%s\n' "$page"
  done
}
