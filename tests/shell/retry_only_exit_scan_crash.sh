#!/usr/bin/env bash
# scripts/test runs a failed test again only when LeakSanitizer's exit scan
# crashed and nothing else went wrong. Here its CTest part (everything after
# its `cd "$build"`) runs over a small CTest project of stand-in tests, each
# printing what such a run prints, in a folder this test makes.
#   retry_only_exit_scan_crash.sh <scripts/test>
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
# Each stand-in prints its first run's output and fails once, then passes:
# a retry would hide every one of them.
cat >"$work/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(standins NONE)
enable_testing()
function(flaky name first_output)
  add_test(NAME ${name} COMMAND sh -c
           "if [ -e ran_${name} ]; then exit 0; fi; touch ran_${name}; printf '%b\\n' '${first_output}'; exit 1")
endfunction()
set(crash "Tracer caught signal 11: addr=0x0 pc=0x0 sp=0x0\\n==7==LeakSanitizer has encountered a fatal error.")
add_test(NAME passes COMMAND sh -c "echo fine")
flaky(scan.crash+1 "[ RUN      ] A.B\\n[       OK ] A.B\\n[  PASSED  ] 1 test.\\n${crash}")
# A scripted run whose program ended with the scan's crash and nothing else.
flaky(run_scan_crash "CMake Error at CheckRun.cmake:9 (message):\\n  a.input:\\n  the program ended with status 1\\n  only the leak scan at exit failed\\n${crash}")
# Far more output than CTest keeps of a failed test: the crash is at its end.
add_test(NAME scan_crash_after_long_output COMMAND sh -c
         "if [ -e ran_long ]; then exit 0; fi; touch ran_long; head -c 400000 /dev/zero | tr '\\0' x; echo; printf '%b\\n' '[  PASSED  ] 3 tests.\\n${crash}'; exit 1")
flaky(assertion "[  FAILED  ] A.B (1 ms)")
flaky(assertion_and_scan_crash "[  FAILED  ] A.B (1 ms)\\n${crash}")
flaky(leak_report_and_scan_crash "ERROR: LeakSanitizer: detected memory leaks\\n${crash}")
flaky(address_report_and_scan_crash "ERROR: AddressSanitizer: heap-use-after-free\\n${crash}")
flaky(undefined_and_scan_crash "a.cpp:1:2: runtime error: signed integer overflow\\n${crash}")
# A script whose own check failed, printing the program's output with the crash in it.
flaky(script_check_and_scan_crash "CMake Error at PlantedLinks.cmake:40 (message):\\n  a link was followed\\n${crash}")
# The crash with no verdict of the test's own: the test never said it passed.
flaky(scan_crash_without_verdict "${crash}")
add_test(NAME timeout_and_scan_crash COMMAND sh -c "echo 'Tracer caught signal 11'; sleep 30")
set_tests_properties(timeout_and_scan_crash PROPERTIES TIMEOUT 1)
EOF

runner() {  # <build folder> <ctest arguments...>: scripts/test's CTest part
  local build=$1
  shift
  {
    echo 'set -euo pipefail'
    echo 'build_jobs() { echo 4; }'
    printf 'build=%q\n' "$build"
    echo 'cd "$build"'
    awk 'p; /^cd "\$build"$/ { p = 1 }' "$script"
  } >"$work/runner.sh"
  bash "$work/runner.sh" "$@"
}

fail() {
  echo "FAILED: $*"
  exit 1
}

check() {  # <what> <ctest arguments> <expected status> <expected retried tests, sorted, space separated>
  local what=$1 arguments=$2 want_status=$3 want_retried=$4 build status=0 retried
  runs=$((runs + 1))
  build="$work/build-$runs"
  cmake -S "$work/src" -B "$build" >/dev/null
  # shellcheck disable=SC2086  # the arguments are words
  runner "$build" $arguments >"$build/out.txt" 2>&1 || status=$?
  retried=$(sed -n "s/^retried \(.*\) after LeakSanitizer's exit-scan crash$/\1/p" "$build/out.txt" | sort | xargs)
  [ "$retried" = "$want_retried" ] || fail "$what: retried '$retried', expected '$want_retried'"$'\n'"$(cat "$build/out.txt")"
  [ "$status" = "$want_status" ] || fail "$what: status $status, expected $want_status"$'\n'"$(cat "$build/out.txt")"
  echo "ok: $what"
}

runs=0
check "every stand-in" "" 1 "run_scan_crash scan.crash+1 scan_crash_after_long_output"
check "only exit-scan crashes failed" "-R ^(passes|scan[.]crash|scan_crash_after|run_scan)" 0 "run_scan_crash scan.crash+1 scan_crash_after_long_output"
check "a script's own check failed beside the crash" "-R ^script_check" 1 ""
check "a real failure that passes when run again" "-R ^assertion$" 1 ""
check "nothing failed" "-R ^passes$" 0 ""
