#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets: the three programs, their
# manual pages, the shell completion (which completes host options and profiles), the licence.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check_install: $*" >&2; exit 1; }
for tool in kestort kltool dosrun; do
  [ -x "$prefix/bin/$tool" ] || fail "bin/$tool missing"
  grep -q "^.TH ${tool^^} 1" "$prefix/share/man/man1/$tool.1" || fail "man page of $tool missing"
  [ -f "$prefix/share/bash-completion/completions/$tool" ] || fail "completion of $tool missing"
done
"$prefix/bin/kltool" --version | grep -q '^kltool ' || fail "installed kltool does not run"
grep -q 'MIT License' "$prefix/share/doc/kesto/LICENSE" || fail "LICENSE missing"
[ -f "$prefix/share/doc/kesto/FONTS.md" ] || fail "font notices missing"

# The completion, driven as bash drives it.
complete_line() {  # words... -> the completions of the last word
  PATH="$prefix/bin:$PATH" bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    "_${COMP_WORDS[0]}" 2>/dev/null; printf "%s\n" "${COMPREPLY[@]}"' _ \
    "$prefix/share/bash-completion/completions/kestort" "$@"
}
complete_line kestort --headl | grep -qx -- '--headless' || fail "kestort --headl does not complete"
complete_line kestort --machine=sv | grep -qx -- '--machine=svga' || fail "profiles do not complete"
complete_line dosrun --max- | grep -qx -- '--max-time=' || fail "dosrun options do not complete"
complete_line kltool li | grep -qx 'list' || fail "kltool commands do not complete"
echo "check_install: ok"
