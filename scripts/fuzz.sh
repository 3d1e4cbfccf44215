#!/usr/bin/env bash
# Coverage-guided fuzzing of the parsers of outside input (Tests/Fuzz): builds the libFuzzer
# targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into their own build folder
# and runs each for SECONDS (default 60), starting from the seed corpus of Tests/Fuzz/corpus.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (targets: the names under Tests/Fuzz/corpus)
# FUZZ_BUILD_DIR (default build-fuzz), JOBS (build jobs) and FUZZ_PARALLEL (targets run at once,
# default 1) may be set. The run stops at the first finding: its reproducer is saved under
# FUZZ_BUILD_DIR/fuzz/findings/TARGET/, and FUZZ_BUILD_DIR/fuzz/fuzz_TARGET REPRODUCER replays it.
# CI does not fuzz, but its build replays every target's seeds and the reproducers of earlier
# findings (Tests/Fuzz/regressions/TARGET/) as the unit tests fuzz.replay.TARGET: a finding's
# reproducer goes there once it is mended.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${JOBS:-$(nproc)}"
parallel="${FUZZ_PARALLEL:-1}"

# The build's own packages, and clang (Debian 12: 14) with its libFuzzer and sanitizer runtimes
# (libclang-rt-14-dev, which clang only recommends) and llvm-symbolizer for the findings' stacks.
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev llvm-14

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVO_FUZZ=ON -DCORVO_BUILD_TESTS=OFF -DCORVO_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/Tests/Fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

out="$build/fuzz"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One target: a working corpus of its own (the seeds and the reproducers of earlier findings in the
# repository stay as they are), and a slow input (over 25 s) or a memory hog (over 2 GB) counts as a
# finding too.
run_target() {
  local target="$1" corpus="$out/corpus/$1" findings="$out/findings/$1/" seeds
  mkdir -p "$corpus" "$findings"
  seeds=("$root/Tests/Fuzz/corpus/$target")
  [ -d "$root/Tests/Fuzz/regressions/$target" ] && seeds+=("$root/Tests/Fuzz/regressions/$target")
  echo "fuzz_$target: ${seconds}s (log: $out/$target.log)"
  if "$out/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings" "$corpus" "${seeds[@]}" >"$out/$target.log" 2>&1; then
    echo "fuzz_$target: no finding ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$target.log" |
      grep -o '[0-9]*$' || echo '?') runs)"
    return 0
  fi
  echo "fuzz_$target: FINDING, see $out/$target.log"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*property failed)' "$out/$target.log" | head -5 || true
  ls -1 "$findings" | sed "s|^|  reproducer: $findings|"
  return 1
}

failed=0
running=0
for target in "${targets[@]}"; do
  [ -x "$out/fuzz_$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
    # The first finding stops the run: the targets already started finish their time.
    [ "$failed" -eq 0 ] || break
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
