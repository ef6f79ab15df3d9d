#!/bin/sh
# same_output.sh BASE NEW FILE...: runs `list`, `info`, `convert F out.VR` and `convert F out.MID`
# with two vrltool builds (e.g. main's and a change's) on every FILE, in the current folder (its
# VRLNPM.INI sets the track sizes), and names every FILE whose output, messages, exit status or
# written files differ. Exit status 1 when any differs.
[ $# -ge 3 ] || { echo "usage: same_output.sh BASE_VRLTOOL NEW_VRLTOOL FILE..." >&2; exit 2; }
base=$(realpath "$1"); new=$(realpath "$2"); shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
differ=0; n=0
for f in "$@"; do
  n=$((n + 1))
  for which in base new; do
    if [ $which = base ]; then tool=$base; else tool=$new; fi
    d=$work/$which; rm -rf "$d"; mkdir -p "$d"
    "$tool" list "$f" > "$d/list.out" 2> "$d/list.err"; echo $? >> "$d/list.err"
    "$tool" info "$f" > "$d/info.out" 2> "$d/info.err"; echo $? >> "$d/info.err"
    "$tool" convert "$f" "$d/out.VR" > "$d/vr.out" 2> "$d/vr.err"; echo $? >> "$d/vr.err"
    "$tool" convert "$f" "$d/out.MID" > "$d/mid.out" 2> "$d/mid.err"; echo $? >> "$d/mid.err"
  done
  if ! diff -r "$work/base" "$work/new" > /dev/null; then echo "differs: $f"; differ=1; fi
done
echo "$n files compared"
exit $differ
