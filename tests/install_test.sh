#!/usr/bin/env bash
# "cmake --install" into a temporary prefix: the installed program finds the
# installed standard library from another folder without +L, and the manual
# page reads with man.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for f in bin/orvane share/orvane/include/colors.inc share/man/man1/orvane.1 share/bash-completion/completions/orvane; do
  [ -e "$work/prefix/$f" ] && pass "installed $f" || fail "missing $f"
done

# A file only the installed library holds proves that it is the one searched.
printf '#declare Marker = colour red 0 green 1 blue 0\n' >"$work/prefix/share/orvane/include/marker_only_here.inc"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
cat >scene.orv <<'SCENE'
#include "colors.inc"
#include "marker_only_here.inc"
camera { location <0, 0, -5> look_at <0, 0, 0> }
background { colour Marker }
sphere { <50, 50, 0>, 1 pigment { colour Gold } }
SCENE
if "$work/prefix/bin/orvane" scene.orv +W1 +H1 +Oout.tga 2>err.txt >/dev/null; then
  bytes=$(od -An -tx1 -j18 out.tga | tr -d ' \n')
  [ "$bytes" = "00ff00" ] && pass "library found from another folder" || fail "picture bytes $bytes"
else
  fail "installed program: $(cat err.txt)"
fi

"$work/prefix/bin/orvane" --version | grep -q '^Orvane 2.2$' && pass "--version" || fail "--version"

page=$(MANWIDTH=80 man -l "$work/prefix/share/man/man1/orvane.1" 2>"$work/man.err")
if [ -n "$page" ] && [ ! -s "$work/man.err" ]; then
  for word in +I +O +F +L +C +B +@ +W +H +SR +ER +SC +EC +Q +A +R +J +K +MV +T +MS +MT +MB +MA +Y +Z +V +D +X +P \
              --help --version "EXIT STATUS" ENVIRONMENT FILES EXAMPLES STREAMS ORVANEOPT; do
    grep -qF -- "$word" <<<"$page" || fail "man page lacks $word"
  done
  pass "man -l reads the page"
else
  fail "man -l: $(cat "$work/man.err")"
fi

bash -c "source '$work/prefix/share/bash-completion/completions/orvane'; complete -p orvane" >/dev/null 2>&1 \
  && pass "completion loads" || fail "completion"

[ "$failures" -eq 0 ]
