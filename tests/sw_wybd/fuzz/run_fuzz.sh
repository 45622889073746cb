#!/usr/bin/env bash
# Builds the message handler's fuzz target with clang and runs it briefly.
# Usage: run_fuzz.sh <source tree> <build folder> [seconds]
# Exit status 77 (skipped) when clang or its libFuzzer runtime is missing.
set -euo pipefail
root=$1
build=$2
seconds=${3:-20}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: the fuzz run is skipped"
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "clang++ has no libFuzzer runtime: the fuzz run is skipped"
  exit 77
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root/tests/sw_wybd/fuzz" -B "$build" "${generator[@]}" -DRAID_ROOT="$root" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -- -j"$(nproc)" >/dev/null
corpus="$build/corpus"
mkdir -p "$corpus"
WYBD_FUZZ_SEEDS="$corpus" "$build/wybd_message_fuzz" -max_total_time="$seconds" -max_len=2048 \
  -timeout=5 -print_final_stats=1 -artifact_prefix="$build/" "$corpus"
