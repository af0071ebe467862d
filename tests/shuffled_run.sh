#!/usr/bin/env bash
# Runs the tests of one GoogleTest executable in one process, in a random order
# chosen afresh at each run (VOZOR_TEST_SEED: a given one), and says how to run
# the same order again: a test that passes only after another one, or fails
# after one, shows here.
#   shuffled_run.sh ENTRY EXECUTABLE [GTEST ARGUMENTS...]
set -euo pipefail
entry=$1
shift
seed=${VOZOR_TEST_SEED:-$((SRANDOM % 99999 + 1))}
echo "Seed $seed; the same order again:" \
  "VOZOR_TEST_SEED=$seed bash scripts/test.sh -R '^$entry\$'"
exec "$@" --gtest_shuffle --gtest_random_seed="$seed"
