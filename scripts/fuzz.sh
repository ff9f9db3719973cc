#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on)
# into build-fuzz/ and runs each for a short while on a copy of its stored
# corpus: FUZZ_SECONDS each (default 10). A finding stops the script.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh fuzz
SECONDS_EACH="${FUZZ_SECONDS:-10}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPENWICKET_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
targets=$(ls fuzz/corpus)
for t in $targets; do set -- "$@" "fuzz_$t"; done
cmake --build build-fuzz --target "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
for t in $targets; do
    cp -r "fuzz/corpus/$t" "$work/$t"
    echo "fuzz_$t: $SECONDS_EACH s"
    "build-fuzz/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "$work/$t" \
        2>"$work/$t.log" || { tail -50 "$work/$t.log"; exit 1; }
    grep -E "^stat::number_of_executed_units" "$work/$t.log" || true
done
