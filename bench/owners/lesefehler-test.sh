#!/bin/sh
# The owners bench on an office database it cannot read whole (a column of GBAdresse missing):
# one "error:" line naming what failed and status 1, never an abort.
#   lesefehler-test.sh OWNERS NASFILE
set -u
owners=$1
nas=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
if ! "$owners" --write "$dir/buero.sqlite" "$nas" >"$dir/out" 2>"$dir/err"; then
  echo "the first write failed:"; cat "$dir/err"; exit 1
fi
sqlite3 "$dir/buero.sqlite" "ALTER TABLE GBAdresse DROP COLUMN GebDatum;" || exit 1
"$owners" --write "$dir/buero.sqlite" "$nas" >"$dir/out" 2>"$dir/err"
rc=$?
cat "$dir/err"
[ "$rc" -eq 1 ] || { echo "status $rc, expected 1"; exit 1; }
grep -q '^error: .*GebDatum' "$dir/err" || { echo "no error line naming the column"; exit 1; }
