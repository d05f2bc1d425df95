#!/usr/bin/env bash
# ./dev without a command (or with an unknown one) prints its usage lines and nothing else,
# on standard error, with exit code 2.
#   check_dev_usage.sh SOURCE_DIR
set -uo pipefail
dev=$1/dev
for args in "" "nosuch"; do
  out=$("$dev" $args 2>/dev/null)
  err=$("$dev" $args 2>&1 >/dev/null)
  rc=$?
  [ -z "$out" ] || { echo "check_dev_usage: ./dev $args wrote to standard output" >&2; exit 1; }
  [ "$rc" -eq 2 ] || { echo "check_dev_usage: ./dev $args gave exit code $rc" >&2; exit 1; }
  first=$(printf '%s\n' "$err" | head -1)
  [ "$first" = "usage:" ] || { echo "check_dev_usage: first line '$first'" >&2; exit 1; }
  if printf '%s\n' "$err" | tail -n +2 | grep -qv '^  \./dev [a-z]'; then
    echo "check_dev_usage: a line that is no usage line:" >&2
    printf '%s\n' "$err" | tail -n +2 | grep -v '^  \./dev [a-z]' >&2
    exit 1
  fi
  printf '%s\n' "$err" | grep -q '^  \./dev test ' || { echo "check_dev_usage: no test line" >&2; exit 1; }
done
echo "check_dev_usage: ok"
