#!/usr/bin/env bash
# Runs all fuzzers side by side, each from its seeds. What they find lies in build/asan/fuzz/findings.
#
#   usage: fuzz.sh SECONDS
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/build/asan/fuzz"
mkdir -p findings
unset APPDATA

declare -A runs
for seeds in "$root"/fuzz/seeds/*; do
    name=$(basename "$seeds")
    mkdir -p "corpus/$name"
    "./${name}Fuzzer" -max_total_time="$1" -timeout=60 -max_len=8192 -artifact_prefix="findings/$name-" \
        "corpus/$name" "$seeds" >"$name.log" 2>&1 &
    runs[$name]=$!
done

status=0
for name in "${!runs[@]}"; do
    if wait "${runs[$name]}"; then
        echo "$name: $(tail -n 1 "$name.log")"
    else
        tail -n 60 "$name.log"
        status=1
    fi
done
exit $status
