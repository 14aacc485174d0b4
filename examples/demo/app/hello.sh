#!/bin/sh
# The demo application: prints the greeting that was installed beside it.
here=$(dirname "$0")
cat "$here/data/greeting.txt"
