#!/bin/sh
# The office figures: 200 clients through nginx in front of two relays for
# 10 s (requests, p99, how often the sources were asked), one relay alone,
# and 50 clients watching one 20-code list. The tests assert what must hold
# (no errors, the sources asked at most 3 times in any 5 s); the rates are
# figures of the machine, printed here.
# usage: sh tools/bench/office.sh   (after scripts/build.sh)
set -eu
cd "$(dirname "$0")/../.."
QT_QPA_PLATFORM=offscreen build/tests/tst_office twoHundredClientsCostTheSourcesLittle \
    fiftyClientsWatchingOneList 2>&1 | grep -E "QINFO|FAIL|Totals" | sed 's/^QINFO *: *[^ ]* //'
