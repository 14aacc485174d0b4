#!/usr/bin/env bash
# A Windows self-extracting file signed with Authenticode.
#
#   signed_test.sh MODULE WORK VEKPACK [run]
#
# Makes a self-extracting file from the Windows module MODULE with VEKPACK,
# signs it with osslsigncode under a self-signed certificate made here,
# checks that osslsigncode verifies it with that certificate as the trusted
# root and that vekpack still tests the archive in it. With "run" the
# signed file is also run under wine64 (only the x86_64 module can run
# here), silently, and must extract every file. WORK holds the wine prefix
# (shared with run.sh) and a scratch folder of its own.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 MODULE WORK VEKPACK [run]" >&2
  exit 2
fi
module=$1
mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
vekpack=$3
run=${4:-}
# shellcheck source=tests/wine/check_lines.sh
. "$(dirname "$0")/check_lines.sh"

arch=$(basename "$(dirname "$(dirname "$(dirname "$module")")")")
scratch="$work/signed-$arch"
rm -rf "$scratch"
mkdir -p "$scratch/source/app/docs" "$scratch/run"
printf 'signed installer\n' >"$scratch/source/app/readme.txt"
seq 1 3000 | sed 's/^/entry /' >"$scratch/source/app/docs/list.txt"
head -c 5000 /dev/urandom >"$scratch/source/app/docs/data.bin"

# A code-signing certificate of its own, valid for a day: it signs and is
# the one root the verification trusts.
if ! openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Vekpack test signer" \
  -addext "keyUsage=critical,digitalSignature,keyCertSign" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >"$scratch/openssl.log" 2>&1; then
  echo "FAIL openssl could not make the test certificate"
  tail -n 20 "$scratch/openssl.log"
  exit 1
fi

check "vekpack makes the self-extracting file" \
  bash -c '"$0" a --sfx "$1" "$2/setup.exe" "$2/source/app" >"$2/vekpack.log" 2>&1' "$vekpack" "$module" "$scratch"
check "osslsigncode signs it" \
  bash -c 'osslsigncode sign -certs "$0/cert.pem" -key "$0/key.pem" -n "Vekpack test setup" -h sha256 \
    -in "$0/setup.exe" -out "$0/setup-signed.exe" >"$0/sign.log" 2>&1' "$scratch"
check "osslsigncode verifies the signature against the test certificate" \
  bash -c 'osslsigncode verify -CAfile "$0/cert.pem" -in "$0/setup-signed.exe" >"$0/verify.log" 2>&1' "$scratch"
# The verification is worth something only if it catches a change to the
# archive behind the module: one byte near the archive's end, flipped.
cp "$scratch/setup-signed.exe" "$scratch/setup-tampered.exe"
offset=$(($(stat -c %s "$scratch/setup.exe") - 100))
printf '%b' "\\x$(printf '%02x' $((0x$(od -An -tx1 -j "$offset" -N1 "$scratch/setup.exe" | tr -d ' ') ^ 0xff)))" |
  dd of="$scratch/setup-tampered.exe" bs=1 seek="$offset" conv=notrunc status=none
check "osslsigncode refuses the signed file with one archive byte changed" \
  bash -c '! osslsigncode verify -CAfile "$0/cert.pem" -in "$0/setup-tampered.exe" >"$0/tampered.log" 2>&1' "$scratch"
check "vekpack tests every file of the signed file" \
  bash -c '"$0" t "$1/setup-signed.exe" >"$1/test.log" 2>&1' "$vekpack" "$scratch"
check "the listing of the signed file shows its files" \
  bash -c '"$0" l "$1/setup-signed.exe" | grep -q "docs/list.txt"' "$vekpack" "$scratch"

if [ "$run" = run ]; then
  # shellcheck source=tests/wine/wine_env.sh
  . "$(dirname "$0")/wine_env.sh"
  wine_env_init "$work" || exit 2
  check "the signed file extracts silently under wine with exit code 0" \
    bash -c 'cd "$0/run" && timeout 120 "$1" "$0/setup-signed.exe" /s >"$0/run.log" 2>&1' "$scratch" "$W64"
  check "the signed file extracted every file byte for byte" diff -r "$scratch/source" "$scratch/run"
  wine_env_finish
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
