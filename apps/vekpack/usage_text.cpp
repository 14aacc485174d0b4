// The text of vekpack --help and --version.
#include "commands.h"

namespace vek::vekpack {

// VEKPACK_VERSION has to expand to a string literal, since it is joined at compile time with the
// literals around it into one static array. A version text V gives "vekpack V" and a newline, and
// the pointer stays valid for the whole run with nothing to free. A macro that is undefined or not
// a literal stops the build here rather than failing at run time.
const char* versionText() { return "vekpack " VEKPACK_VERSION "\n"; }

// Returns a pointer into static storage, the same one on every call; callers print it as it is and
// must not free or change it. No formatting happens, so the text holds no placeholders, and every
// alignment is just the spaces written in the literal.
const char* usageText() {
  // A raw literal with an empty delimiter keeps every character up to the closing
  // parenthesis-and-quote pair exactly, line breaks and backslashes included. So the break after
  // "and" in the first sentence and the newline before the close are part of the output, and the
  // quotes and backslashes in the mask rules need no escapes. A line containing a closing
  // parenthesis directly followed by a double quote would end the literal there; a named delimiter
  // such as R"x( ... )x" would then be needed.
  return R"(vekpack: makes, extracts, tests and lists Vek archives and
self-extracting files.

Usage:
  vekpack a [options] ARCHIVE PATH...   create ARCHIVE from files and folders
  vekpack x [options] ARCHIVE [DEST]    extract everything (or what -i selects)
  vekpack t [options] ARCHIVE           test: decode every file, check its CRC
  vekpack l [options] ARCHIVE           list the files and a text comment
  vekpack c [-p[PASSWORD]] ARCHIVE      print the archive comment as it is stored
  vekpack --help | --version

Creating (a):
  Each PATH is stored under its own name: "vekpack a site.vek build/site"
  stores site\index.html, site\css\..., whatever the folder holds, with
  empty folders, empty files, modification times (to 100 ns) and the
  read-only attribute.
  A PATH of "." stores what the folder holds, without the folder itself.
  File data is packed (LZ77 with Huffman codes over a 4 MB window); a file
  that packing would not make smaller is stored as it is.
  Symbolic links are followed: a link to a file is stored as that file, a
  link to a folder as a folder of the link's name holding the target's
  contents; both extract as real files and folders. A link back to a
  folder that holds it (a loop) and a link to nothing are left out with a
  warning; the exit code stays 0. Pipes, sockets, devices and names with
  a backslash are left out with a note (exit code 1).
  --no-follow    leave every symbolic link out; one warning counts them
  --ctime        store each file's and folder's creation time too, to
                 100 ns as the modification time; on Linux only where
                 the file system keeps one (none is stored elsewhere)
  --atime        store each last access time too, as it was before
                 vekpack read the file. A time before 1980 or after 2107
                 cannot be stored and is left out
  -m0 ... -m5    how hard to pack: -m0 stores, -m1 is fastest, -m5 smallest;
                 the default -m3 is close to -m5 at a fraction of its time
  -s             solid: one packed stream through all files, so each file
                 can refer to the ones before it. Much smaller for many
                 similar files; extracting one file means decoding all
                 files before it.
  -T N, --threads N
                 pack separate files on N threads (0, the default: one per
                 core); the archive is the same for any N. Files over
                 8 MB and solid streams are parsed in 8 MB segments on
                 the same threads; PPMd packs on one thread
  --method lz|ppmd|auto
                 the coder: lz (the default) finds repeats in a 4 MB window;
                 ppmd predicts each byte from the bytes before it, which
                 packs text smaller; auto takes ppmd for files that look
                 like text where a sample packs smaller so (a solid archive
                 decides at its first file)
  --ppmd-order N how many bytes back ppmd looks: 2 to 16, or 19 to 64 in
                 steps of 3 (default 6); higher suits very repetitive text
  --ppmd-mem MB  the ppmd model's memory, 1 to 256 MB (default 16); the
                 module needs as much to extract, and a full model starts
                 afresh
  --no-filters   pack without filters. By default, judged from the content,
                 x86 programs and libraries go through E8E9 (call and jump
                 addresses made absolute), x86-64 ones also have their
                 RIP-relative operands made absolute, BMP pictures through RGB or
                 Delta (whichever predicts a sample best), 8 and 16-bit PCM
                 WAV sound through Audio, files of fixed-width records
                 through Delta, which packs them smaller
  --comment-utf16  store the -z comment as UTF-16 text (read from the file
                 as UTF-8); the module turns it into its own code page
  -C DIR         take the PATHs relative to DIR
  -z FILE        store FILE as the archive comment (the module's script),
                 packed when that makes it smaller
  --sfx MODULE   write a self-extracting file: MODULE followed by the
                 archive, made executable. MODULE is a module program's
                 path or the name of an installed module: linux (the
                 console module veksfx), win32 (the shipped Windows
                 module), win64 (the 64-bit Windows module). A name is
                 looked for beside vekpack, then in ../share/vekpack
                 from vekpack's folder, then in vekpack's build tree.
                 The word after --sfx is MODULE only when it is a module
                 program or such a name; without one (or with any other
                 word there) linux is used. --sfx=MODULE names it plainly.
  --windows      with --sfx and no MODULE: win32, else win64
  --lang FILE    with --sfx: put the language block FILE (it begins with
                 "***messages***") between the module and the archive
  -v SIZE        split the archive into volumes of at most SIZE bytes
                 (k, m, g: KiB, MiB, GiB; at least 1k): name.part1.vek,
                 name.part2.vek ... A file larger than a volume runs on
                 into as many as it needs. With --sfx the module is the
                 first volume (setup.part1.exe, then setup.part2.vek ...;
                 on Linux setup.part1, setup.part2 ...), and finds the
                 others beside itself. The module is not counted in SIZE.
  --old-volume-names  with -v: name.vek, name.v00, name.v01 ... (the
                 module: setup.exe, setup.v00 ...; on Linux setup, setup.v00)
  On Linux each entry records its Unix mode (host system Unix), so files
  extracted on Linux get their permissions back: a setup script packed
  executable stays executable.
  -p[PASSWORD]   encrypt the file data (AES-128); names and the comment
                 stay readable. The password is joined to the option
                 (-psecret); -p alone asks for it twice on the terminal,
                 without echo. At most 127 bytes.
  -hp[PASSWORD]  encrypt the headers too: without the password not even
                 the names, sizes or the comment (-z) can be read.
                 A password on the command line is wiped from the process
                 list as soon as vekpack has read it, but it stays in your
                 shell's history: -p or -hp alone is the safer habit.
                 Every file and every header gets its own random salt, so
                 each costs one key derivation (a few ms) when packing and
                 when extracting.
  --acl-from FILE=DESCRIPTORFILE
                 store DESCRIPTORFILE (a self-relative Windows security
                 descriptor) as the security of FILE, the name as the
                 archive stores it (src/docs/readme.txt)
  --stream FILE:NAME=DATAFILE
                 store DATAFILE as the alternate data stream FILE:NAME;
                 repeat for more streams. The Windows module restores both
                 on Windows; Linux keeps neither. With -hp they are
                 encrypted with the headers; -p alone cannot encrypt them.
  --format-version 29|36
                 the unpack version written into the headers (default 36).
                 It also selects how the key is made from the password; the
                 two differ only for passwords of 33 characters or more.
  -x MASK        leave out what MASK selects (see Masks below), a folder
                 with everything in it; repeat for more masks
  @FILE          (as a PATH) read the PATHs from FILE, one a line
  --reproducible the same bytes for the same files on any machine: entries
                 sorted by name (a folder's contents before the folder),
                 times written in UTC, Unix modes evened out to 0755 (folders
                 and executables) or 0644, read-only kept. The environment
                 variable SOURCE_DATE_EPOCH (seconds since 1970, as date +%s
                 prints them) does the same and also sets every later time
                 back to it (those of --ctime and --atime too). Not with -p
                 or -hp: encryption is random.

Extracting (x), testing (t), listing (l):
  Any file that holds an archive works, a self-extracting file included.
  Like the module, x, t, l and c first check the archive and its comment,
  and say why they refuse or doubt one: "The archive header is corrupt"
  (the files are still extracted), "The archive is either in unknown
  format or damaged", "The archive comment is corrupt" (exit code 3).
  x extracts below DEST (default: the current folder), creating it if needed;
  names that would leave DEST are kept inside it.
  -p[PASSWORD]   the password of encrypted files and headers (-hp[PASSWORD]
                 means the same here); without it you are asked once, on
                 the terminal, when it is first needed
  -y             replace existing files without asking
  -n             keep existing files without asking
  --ctime        (x) also restore the stored creation times. Windows only:
                 Linux cannot set a creation time, so a file extracted
                 there keeps the one it was given when it was written
  --atime        (x) also restore the stored last access times. Without
                 these two, x restores only the modification time, as the
                 self-extracting module does
  -i MASK        only the files and folders MASK selects (x, t, l); repeat
                 for more masks. In a solid archive the files before a
                 selected one are still decoded (not written), so picking
                 one file from the end takes as long as testing them all
  -x MASK        leave out what MASK selects; repeat for more masks
  @FILE          (after ARCHIVE) take the masks from FILE, as -i; -i @FILE
                 and -x @FILE read theirs from FILE too
  --json         (l) print the listing as one JSON document: the archive
                 (path, sfxSize, solid, encryptedHeaders, comment, volumes)
                 and for each entry its name, size, packedSize, modified
                 (ISO 8601, UTC) and modifiedDos, created and accessed
                 (only when stored: a --ctime, --atime), attributes and hostOs,
                 method, level, ppmd, filter (null without --filters),
                 crc32, flags, streams
  --filters      l: flag the files packed through a filter (F); this decodes
                 every file, which takes as long as t
  On a terminal an existing file brings a question: [y]es replace, [n]o keep,
  [a]ll (replace this and all later ones), ne[v]er (keep all), [r]ename,
  [c]ancel. Without a terminal nothing is asked: existing files are kept (or
  replaced with -y), and encrypted files need -p. Ctrl+C cancels the run.
  A wrong password shows as the line "CRC failed in the encrypted file ...":
  for each file (which is not kept), or once for the whole archive when its
  headers are encrypted. c (the comment) takes -p too.

  The listing shows Attr as D folder, R read-only, H hidden, S system,
  A archive, and Flags as E encrypted, S solid, < > continued from or in
  another volume, O an older version, F packed through a filter (only with
  l --filters, which decodes every file as t does, and never for archives
  with encrypted files). Method is "stored", "mL/V" for
  level L and format version V, or "ppmd/V" for data that starts with a
  PPMd block (told only where the data is not encrypted). A file's security
  descriptor and streams follow it as "+ security descriptor" and
  "+ stream :NAME" lines.

Masks (-i, -x):
  '*' stands for any run of characters, '?' for one; letters match in
  either case; '/' and '\' both separate folders. A mask without a folder
  ("*.txt", "notes.*") is tried on the file names in every folder; one with
  a folder ("docs/*.txt") on the names in and below that folder; a mask
  that names a folder ("docs", "docs/") selects it with all it holds, and
  a mask with '*' in a folder part ("src/*/test") is tried on whole paths.
  A name without wildcards and without a folder ("Makefile") means the
  one at the top. A mask that selects nothing is named in an error line;
  when nothing at all is selected, x, t and l say "No files to extract",
  "No files to test" or "No files to list". Either way the exit code is 1.
  (After another error, such as a cut-off archive, the masks are not blamed.)
  @FILE: one name or mask a line, UTF-8, blank lines skipped, CR LF taken.

Exit codes (the same as the self-extracting module's):
  0 success   1 warning (something was not done, e.g. nothing extracted)
  2 fatal error or bad command line   3 CRC error (damaged data)
  5 write error   6 cannot open   8 out of memory   9 cannot create
  255 cancelled

Examples:
  vekpack a docs.vek docs notes.txt      archive a folder and a file
  vekpack a -C build/out app.vek .       archive what build/out holds
  vekpack a --sfx linux -z script.txt setup app
                                         the self-extracting file ./setup from
                                         the folder app, with a script
  vekpack a --sfx win32 -z script.txt setup.exe app
                                         the same for Windows
  vekpack a -m5 -s docs.vek docs         pack as small as vekpack can
  vekpack a --method auto -s notes.vek notes
                                         text packed with ppmd where it pays
  vekpack a --no-follow src.vek src      archive src without what links point to
  vekpack l docs.vek                     what is inside
  vekpack c setup                        the script of a self-extracting file
  vekpack t setup                        is it intact?
  vekpack x docs.vek restored            extract into ./restored
  vekpack x -y docs.vek                  extract here, replacing existing files
  vekpack x -i '*.txt' -x 'docs/old' docs.vek out
                                         only the .txt files, not those in docs/old
  vekpack l -i 'docs/*' docs.vek         what docs holds in the archive
  vekpack a -x '*.o' -x '*/.git' src.vek src
                                         everything but object files and .git
  vekpack a app.vek @files.txt           the paths listed in files.txt
  vekpack l --json docs.vek              the listing for a program to read
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) vekpack a --reproducible rel.vek dist
                                         the same archive on every build
  vekpack a -hp -z script.txt secret.vek docs
                                         encrypt everything, the script too;
                                         the password is asked twice
  vekpack x secret.vek                   asks for the password once
  ./setup                                a self-extracting file extracts itself
                                         into the current folder
)";
}

}  // namespace vek::vekpack
