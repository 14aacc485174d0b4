#!/bin/sh
# Started by the self-extracting file after a successful extraction, in the
# destination folder. It reports what it received: the parameters (the
# script's own, then the ones given to the self-extracting file) and the
# path of the self-extracting file in $sfxname.
{
  echo "setup.sh ran in: $(pwd)"
  echo "parameters ($#):"
  for parameter in "$@"; do
    echo "  [$parameter]"
  done
  echo "sfxname: ${sfxname:-(not set)}"
} > setup-output.txt
cat setup-output.txt
