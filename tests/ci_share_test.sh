#!/usr/bin/env bash
# How .ci/share shares out the processors: the lanes side by side and the
# jobs of each, and what it exports to the stages' builds and test runs.
# Run with the source tree as its argument.
set -euo pipefail
cd "$1"
failures=0
expect() {
  if [[ $2 == "$3" ]]; then echo "ok: $1"; else echo "FAIL: $1: '$2', not '$3'"; failures=$((failures + 1)); fi
}

# LANES PROCESSORS -> side by side, jobs of each.
while read -r lanes processors want; do
  expect "$lanes lanes on $processors processors" "$(. .ci/share && lanes_and_jobs "$lanes" "$processors")" "$want"
done <<'CASES'
6 2 2 1
6 1 1 1
6 15 6 5
6 4 4 2
2 15 2 8
1 15 1 15
1 2 1 2
CASES

# A script on its own takes the processors it may use, as taskset gives
# them; CI_JOBS, as .ci/run sets it for a lane, wins over them.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
exported='echo "$CI_JOBS $CMAKE_BUILD_PARALLEL_LEVEL $CTEST_PARALLEL_LEVEL"'
expect "on one processor" "$(env -u CI_JOBS taskset -c "$cpu" bash -c ". .ci/share && $exported")" "1 1 1"
expect "with CI_JOBS=3" "$(CI_JOBS=3 bash -c ". .ci/share && $exported")" "3 3 3"

# A preset's jobs would win over CTEST_PARALLEL_LEVEL and
# CMAKE_BUILD_PARALLEL_LEVEL.
expect "jobs in CMakePresets.json" "$(grep -c '"jobs"' CMakePresets.json || true)" 0

((failures == 0))
