#!/usr/bin/env bash
# The Windows module's checks under wine64, headless.
#
#   run.sh WIN64_BUILD WORK [LINUX_MODULE [VEKPACK [MEDIA_WRITER]]]
#
# WIN64_BUILD is the build folder of the mingw-x86_64 preset, WORK a folder
# for the cached wine prefix and scratch files, LINUX_MODULE the Linux veksfx
# and VEKPACK the Linux vekpack, which makes the self-extracting files the
# Windows module is run with; MEDIA_WRITER writes the generated pictures,
# sound and records that vekpack packs through its filters. Prints one line per check and "N passed, M
# failed" at the end; exits non-zero when a check failed.
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 WIN64_BUILD WORK [LINUX_MODULE]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
vekpack=${4:-}
media_writer=${5:-}

# shellcheck source=tests/wine/wine_env.sh
. "$(dirname "$0")/wine_env.sh"
# shellcheck source=tests/wine/check_lines.sh
. "$(dirname "$0")/check_lines.sh"
wine_env_init "$work" || exit 2
# The text view tests of vek_win32_tests need the browser control kept away.
if [ -f "$(dirname "$0")/browser_off.sh" ]; then
  # shellcheck disable=SC1091
  . "$(dirname "$0")/browser_off.sh"
fi

# expect_exit NAME CODE COMMAND...: runs a command under a time limit and
# compares its exit code.
expect_exit() {
  local name=$1 expected=$2 actual
  shift 2
  timeout 120 "$@" >"$work/last-output.txt" 2>&1
  actual=$?
  if [ "$actual" -eq "$expected" ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: exit code $actual, expected $expected"
    sed 's/^/    /' "$work/last-output.txt" | tail -n 20
    failed=$((failed + 1))
  fi
}

# What a user checks after an extraction, one line per entry: the path, the
# kind, the size of a file, the modification time to the nanosecond, and
# the owner's write permission (wine maps the read-only attribute onto it).
# The mode is read rather than tested with -w, which is always true for root.
describe_tree() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P|d|-|%T@|%M\n' \) -o -printf '%P|%y|%s|%T@|%M\n' | sed -E 's/\|.(.)(.)[^|]*$/|owner \1\2/' | LC_ALL=C sort)
}

# The tree the self-extracting file carries: nested and empty folders, an
# empty file, a name beyond ASCII, a read-only file, times with sub-second parts.
make_sample_tree() {
  local root=$1
  rm -rf "$root"
  mkdir -p "$root/app/docs/deep/deeper" "$root/app/empty folder" "$root/app/données"
  printf 'first file\n' >"$root/app/readme.txt"
  printf 'MARKER-SECOND-FILE %.0s' $(seq 1 200) >"$root/app/docs/second.txt"
  head -c 70000 /dev/zero | tr '\0' 'z' >"$root/app/docs/deep/deeper/big.bin"
  : >"$root/app/docs/empty.txt"
  printf 'naïve\n' >"$root/app/données/café.txt"
  printf 'locked\n' >"$root/app/locked.txt"
  touch -d '2019-05-17 12:34:56.1234567' "$root/app/readme.txt"
  touch -d '2001-02-03 11:22:33.9999999' "$root/app/docs/second.txt"
  touch -d '2030-12-24 12:00:01.0000001' "$root/app/docs/deep/deeper/big.bin"
  touch -d '1999-09-09 13:09:09' "$root/app/docs/empty.txt" "$root/app/données/café.txt"
  touch -d '2024-02-29 12:00:00.5' "$root/app/locked.txt"
  chmod a-w "$root/app/locked.txt"
  # Folders last, deepest first: writing into a folder changes its time.
  touch -d '2011-11-11 11:11:11.1111111' "$root/app/docs/deep/deeper" "$root/app/empty folder"
  touch -d '2012-12-12 12:12:12.1212121' "$root/app/docs/deep" "$root/app/données"
  touch -d '2013-01-13 13:13:13.1313131' "$root/app/docs"
  touch -d '2014-04-14 14:14:14.1414141' "$root/app"
}

module="$build/apps/sfx-win32/veksfx.exe"
if [ -f "$module" ]; then
  # The harness itself: a Windows exit code must reach this script intact.
  expect_exit "exit code of a Windows program reaches the harness" 3 "$W64" cmd /c exit 3
else
  echo "FAIL veksfx.exe not found at $module"
  failed=$((failed + 1))
fi

if [ -f "$module" ] && [ -n "$vekpack" ]; then
  sfx="$work/sfx"
  rm -rf "$sfx"
  mkdir -p "$sfx/run"
  make_sample_tree "$sfx/source"
  if "$vekpack" a -m0 --sfx "$module" "$sfx/setup.exe" "$sfx/source/app" >"$work/last-output.txt" 2>&1; then
    # "/s": no start dialog, the current folder is the destination. What the
    # dialogs show is the GUI suite's part (gui_tests.sh).
    expect_exit "a stored self-extracting file extracts with exit code 0" 0 env -C "$sfx/run" "$W64" "$sfx/setup.exe" /s
    # vekpack on Linux records Unix modes (host system 3); the Windows module
    # normalises such entries to plain file and folder attributes, so the
    # owner's write bit is not compared here.
    check "the extracted files, folders, bytes and times match the source" \
      test "$(describe_tree "$sfx/source" | cut -d'|' -f1-4)" = "$(describe_tree "$sfx/run" | cut -d'|' -f1-4)"
    check "every file's bytes match" diff -r "$sfx/source" "$sfx/run"
  else
    echo "FAIL vekpack could not make the self-extracting file"
    sed 's/^/    /' "$work/last-output.txt" | tail -n 20
    failed=$((failed + 1))
  fi
fi

# A split self-extracting set in both naming schemes: the module is the
# first volume and finds the others beside itself by the names it derives
# (setup.part1.exe, setup.part2.vek ...; setup.exe, setup.v00 ...). The
# stored 70,000-byte file runs through several 16 KiB volumes.
if [ -f "$module" ] && [ -n "$vekpack" ]; then
  split="$work/split"
  rm -rf "$split"
  make_sample_tree "$split/source"
  for scheme in new old; do
    mkdir -p "$split/$scheme/run"
    if [ "$scheme" = new ]; then
      options=(-m0 -v 16k)
      first=setup.part1.exe later=(setup.part2.vek setup.part3.vek setup.part4.vek setup.part5.vek)
    else
      options=(-m0 -v 16k --old-volume-names)
      first=setup.exe later=(setup.v00 setup.v01 setup.v02 setup.v03)
    fi
    if "$vekpack" a "${options[@]}" --sfx "$module" "$split/$scheme/setup.exe" "$split/source/app" \
      >"$work/last-output.txt" 2>&1; then
      check "$scheme volume names: $first, then ${later[*]}" \
        bash -c 'cd "$1" && shift && for name; do [ -f "$name" ] || exit 1; done' _ "$split/$scheme" "$first" "${later[@]}"
      expect_exit "a split self-extracting file ($scheme names) extracts its whole set with exit code 0" 0 \
        env -C "$split/$scheme/run" "$W64" "$split/$scheme/$first" /s
      check "the split set's files, folders, bytes and times match the source ($scheme names)" \
        test "$(describe_tree "$split/source" | cut -d'|' -f1-4)" = "$(describe_tree "$split/$scheme/run" | cut -d'|' -f1-4)"
    else
      echo "FAIL vekpack could not make the split self-extracting file ($scheme names)"
      sed 's/^/    /' "$work/last-output.txt" | tail -n 20
      failed=$((failed + 1))
    fi
  done
fi

# Self-extracting files whose text files are packed with PPMd, each file
# on its own and as one solid stream (where the model and the escape
# character carry over from file to file). The listing shows that vekpack
# packed the files with PPMd; the module must give back every byte.
if [ -f "$module" ] && [ -n "$vekpack" ]; then
  ppmd="$work/ppmd"
  rm -rf "$ppmd"
  mkdir -p "$ppmd/source/app/docs" "$ppmd/source/app/licenses"
  for license in GPL-3 Apache-2.0 Artistic; do
    cp "/usr/share/common-licenses/$license" "$ppmd/source/app/licenses/"
  done
  # Numbered lines: long runs of similar contexts, so the model grows deep.
  seq 1 40000 | sed 's/^/line of the extraction log, entry /' >"$ppmd/source/app/docs/log.txt"
  # The default escape character (byte 2) in the text itself.
  for _ in $(seq 1 300); do printf 'escape \002 in the text \002\002 twice\n'; done >"$ppmd/source/app/docs/escapes.txt"
  # Too short to pack on its own (stored then), packed in the solid stream.
  printf 'short\n' >"$ppmd/source/app/readme.txt"
  for kind in separate solid; do
    mkdir -p "$ppmd/$kind/run"
    if [ "$kind" = solid ]; then
      options=(-s --method ppmd --ppmd-order 16 --ppmd-mem 32) packed=6
    else
      options=(--method ppmd) packed=5
    fi
    if "$vekpack" a "${options[@]}" --sfx "$module" "$ppmd/$kind/setup.exe" "$ppmd/source/app" \
      >"$work/last-output.txt" 2>&1; then
      "$vekpack" l "$ppmd/$kind/setup.exe" >"$ppmd/$kind/listing.txt" 2>&1
      check "PPMd ($kind): the listing shows ppmd/36 for $packed files" \
        test "$(grep -c ' ppmd/36 ' "$ppmd/$kind/listing.txt")" -eq "$packed"
      expect_exit "a PPMd self-extracting file ($kind) extracts with exit code 0" 0 \
        env -C "$ppmd/$kind/run" "$W64" "$ppmd/$kind/setup.exe" /s
      check "every PPMd-packed file's bytes match ($kind)" diff -r "$ppmd/source" "$ppmd/$kind/run"
    else
      echo "FAIL vekpack could not make the PPMd self-extracting file ($kind)"
      sed 's/^/    /' "$work/last-output.txt" | tail -n 20
      failed=$((failed + 1))
    fi
  done
fi

# Self-extracting files whose files go through every filter vekpack
# writes: the x86-64 filter (a program of this machine, whose calls and
# RIP-relative operands it rewrites), RGB and Delta (pictures), Audio
# (sound) and Delta (records), each file on its own and as one solid
# stream. The module must give back every byte.
if [ -f "$module" ] && [ -n "$vekpack" ] && [ -n "$media_writer" ]; then
  filters="$work/filters"
  rm -rf "$filters"
  mkdir -p "$filters/source/app/media"
  cp /usr/bin/ls "$filters/source/app/ls"
  "$media_writer" "$filters/source/app/media"
  for kind in separate solid; do
    mkdir -p "$filters/$kind/run"
    options=()
    [ "$kind" = solid ] && options=(-s)
    if "$vekpack" a "${options[@]}" --sfx "$module" "$filters/$kind/setup.exe" "$filters/source/app" \
      >"$work/last-output.txt" 2>&1; then
      "$vekpack" l --filters "$filters/$kind/setup.exe" >"$filters/$kind/listing.txt" 2>&1
      check "filters ($kind): the listing flags the program, pictures, sound and records with F" \
        test "$(grep -c -E ' [A-Z<>]*F[A-Z<>]* +app/(ls|media/)' "$filters/$kind/listing.txt")" -eq 7
      expect_exit "a filtered self-extracting file ($kind) extracts with exit code 0" 0 \
        env -C "$filters/$kind/run" "$W64" "$filters/$kind/setup.exe" /s
      check "every filtered file's bytes match ($kind)" diff -r "$filters/source" "$filters/$kind/run"
    else
      echo "FAIL vekpack could not make the filtered self-extracting file ($kind)"
      sed 's/^/    /' "$work/last-output.txt" | tail -n 20
      failed=$((failed + 1))
    fi
  done
fi

# A self-extracting file whose files carry a stream and a security
# descriptor, both made by vekpack. Wine keeps a stream as a file named
# "host:stream" and turns an access list into Unix mode bits (see
# tests/wine/README.md): the stream is read back through the Windows API,
# and the descriptor shows as a file nobody may write.
driver="$build/tests/wine/driver/gui_driver.exe"
if [ -f "$module" ] && [ -n "$vekpack" ] && [ -f "$driver" ]; then
  extras="$work/extras"
  rm -rf "$extras"
  mkdir -p "$extras/run" "$extras/source/app"
  printf 'host text\n' >"$extras/source/app/readme.txt"
  printf 'guarded text\n' >"$extras/source/app/guarded.txt"
  printf 'plain text\n' >"$extras/source/app/plain.txt"
  printf 'notes kept in a stream\n' >"$extras/notes.txt"
  # Self-relative: revision 1, control 0x8004 (self-relative, DACL present),
  # owner at 20 and group at 36 (both S-1-5-32-544, the administrators), no
  # SACL, DACL at 52: revision 2, 28 bytes, one ACE allowing Everyone
  # (S-1-1-0) read and execute (0x1200A9).
  printf '\x01\x00\x04\x80\x14\x00\x00\x00\x24\x00\x00\x00\x00\x00\x00\x00\x34\x00\x00\x00' >"$extras/descriptor.bin"
  for _ in owner group; do
    printf '\x01\x02\x00\x00\x00\x00\x00\x05\x20\x00\x00\x00\x20\x02\x00\x00' >>"$extras/descriptor.bin"
  done
  printf '\x02\x00\x1c\x00\x01\x00\x00\x00\x00\x00\x14\x00\xa9\x00\x12\x00' >>"$extras/descriptor.bin"
  printf '\x01\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00' >>"$extras/descriptor.bin"
  if "$vekpack" a -m3 --sfx "$module" "$extras/setup.exe" "$extras/source/app" \
    --stream "app/readme.txt:notes=$extras/notes.txt" --acl-from "app/guarded.txt=$extras/descriptor.bin" \
    >"$work/last-output.txt" 2>&1; then
    # Exit code 0: no warning, so SetFileSecurityW took the descriptor.
    expect_exit "a file's stream and another's descriptor extract with exit code 0" 0 \
      env -C "$extras/run" "$W64" "$extras/setup.exe" /s
    env -C "$extras/run" "$W64" "$driver" read-file 'app\readme.txt:notes' read-file 'app\readme.txt' \
      attributes 'app\guarded.txt' attributes 'app\plain.txt' >"$work/extras-driver.txt" 2>&1
    seen=$(tr -d '\r' <"$work/extras-driver.txt")
    check "the stream's bytes read back through the Windows API" \
      grep -qxF 'read app\readme.txt:notes| notes kept in a stream' <<<"$seen"
    check "the host keeps its own bytes" grep -qxF 'read app\readme.txt| host text' <<<"$seen"
    check "the descriptor that lets nobody write shows as read-only" \
      grep -qxF 'attributes app\guarded.txt| read-only' <<<"$seen"
    check "a file without a descriptor stays writable" grep -qxF 'attributes app\plain.txt| writable' <<<"$seen"
    check "the guarded file's bytes arrived" test "$(cat "$extras/run/app/guarded.txt")" = "guarded text"
  else
    echo "FAIL vekpack could not make the self-extracting file with a stream and a descriptor"
    sed 's/^/    /' "$work/last-output.txt" | tail -n 20
    failed=$((failed + 1))
  fi
fi

unit_tests="$build/tests/win32/vek_win32_tests.exe"
if [ -f "$unit_tests" ]; then
  expect_exit "vek_win32_tests.exe" 0 "$W64" "$unit_tests" --gtest_brief=1
fi

wine_env_finish
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
