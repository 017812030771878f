#!/bin/sh
# What the shared test main answers to CTest: 0 when everything ran and passed,
# 77 (the suite's SKIP_RETURN_CODE) when tests were skipped and none failed,
# with each skipped test and its reason printed, and a failure whenever one failed.
probe=$1
status=0

expect() {  # expect <code> <filter>
    out=$("$probe" --gtest_filter="$2" 2>&1)
    code=$?
    if [ "$code" != "$1" ]; then
        echo "FAIL: filter $2 exited with $code, expected $1"
        echo "$out"
        status=1
    fi
}

expect 0 'Probe.Passes'
expect 77 'Probe.Skips'
expect 77 'Probe.Passes:Probe.Skips'
expect 1 'Probe.Fails'
expect 1 'Probe.*'

out=$("$probe" --gtest_filter='Probe.Passes:Probe.Skips' 2>&1)
if ! printf '%s\n' "$out" | grep -q "^SKIPPED TEST: Probe.Skips: .*the probe's rig is missing"; then
    echo "FAIL: the skipped test and its reason are not listed"
    echo "$out"
    status=1
fi
if printf '%s\n' "$out" | grep -q "^SKIPPED TEST: Probe.Passes"; then
    echo "FAIL: a passing test is listed as skipped"
    status=1
fi
exit $status
