#!/bin/sh
echo "x11 tests: not yet"
exit 0
