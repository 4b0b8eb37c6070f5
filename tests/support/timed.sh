#!/usr/bin/env bash
# Runs one test command (a test program, or its launcher) and writes the processor time that it and
# its children used, "user system" in seconds, into the file given first; the test command sums
# these files per program. The command's exit status is passed on.
#
#   timed.sh FILE COMMAND [ARGUMENT...]
out=$1
shift
status=0
"$@" || status=$?
mkdir -p "$(dirname "$out")"
# times, in this shell (a pipeline would run it in a subshell that has no children): the shell's own
# line, then its waited-for children's "XmY.YYYs XmY.YYYs".
times > "$out"
awk 'NR == 2 { split($0, f, /[ms ]+/); printf "%.2f %.2f\n", f[1] * 60 + f[2], f[3] * 60 + f[4] }' "$out" \
        > "$out.tmp" && mv "$out.tmp" "$out"
exit "$status"
