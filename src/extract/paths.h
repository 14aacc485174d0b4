// String operations on file names shared by the whole program: the name part
// and the extension, the policy that turns an archived name into a relative
// path that stays inside the destination folder, checking and repairing names
// Windows cannot hold, slashes, and the root of a path.
//
// Both '\' and '/' separate folders, also on Linux: archived names carry the
// Windows meaning of separators, drive prefixes ("D:") and UNC prefixes
// ("\\server\share\", backslashes only) until the platform layer maps them.
// Narrow walkers step with nextChar, so the second byte of a double-byte
// character is never taken for a separator, a dot or a colon; makeSafeRelative
// is the exception and works byte by byte. Nothing here allocates; results
// are positions inside the caller's strings unless an output buffer is named.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/text.h"
#include "platform/platform.h"

namespace vek {

constexpr bool isPathSeparator(uint32_t character) { return character == '\\' || character == '/'; }

// What follows the last separator; without one, what follows a drive prefix;
// otherwise the whole path.
const char* nameOfPath(const char* path);
char* nameOfPath(char* path);
const WideChar* nameOfPathW(const WideChar* path);
WideChar* nameOfPathW(WideChar* path);

// The start of the last character (a double-byte character counts as one);
// the string itself when it is empty.
const char* lastCharOf(const char* text);
char* lastCharOf(char* text);

// The last '.' of the name part, or null when the name part has none.
const char* extensionOf(const char* path);
char* extensionOf(char* path);
// The text after the extension's dot equals extension, ignoring case.
bool hasExtension(const char* path, const char* extension);

// '*' or '?' in the wide name when it is present and not empty, else in the
// narrow name when present.
bool hasWildcards(const char* name, const WideChar* wideName);

// Everything before the name part (the last separator or the drive prefix
// included): "dir\file" gives "dir\", "file" the empty string.
void directoryOf(const char* path, char* output, size_t capacity = nameCapacity);

// Cuts the name part off in place: "a\b\c" becomes "a\b", while a root keeps
// its separator ("\file" -> "\", "D:\file" -> "D:\", "D:file" -> "D:").
void removeNamePart(char* path);

// Turns an archived name into a path below the destination folder: drops
// everything up to the last parent reference ("..\" or "\.." at the end),
// then, repeatedly, drive prefixes, UNC server and share, and leading runs of
// separators and "." or ".." steps. A bare ".." becomes the empty name.
// Returns where the safe part of name starts. With an output (which may be
// name itself) the safe part is also copied there, cut to capacity; when the
// output is name, name is returned.
char* makeSafeRelative(char* name, char* output = nullptr, size_t capacity = nameCapacity);
WideChar* makeSafeRelativeW(WideChar* name, WideChar* output = nullptr,
                            size_t capacity = nameCapacity);

// False for names Windows cannot create: empty, a control character, one of
// ?*<>|" or a ':' after the second position.
bool isNameValid(const char* name);
// Replaces '?' and '*' (and when strict also <>|" and control characters) and
// every ':' after the second position with '_'.
void makeNameValid(char* name, bool strict);

// Turns '/' into '\' in place and returns text.
char* slashesToBackslashes(char* text);
// The same into output (which may be source): the source is copied first, and
// one that does not fit in size bytes leaves output empty. Returns output.
char* slashesToBackslashes(const char* source, char* output, size_t size);

// A letter 'A' to 'Z' in either case followed by ':'.
bool isDriveLetterPath(const char* path);

// "D:\" for a drive path, "\\server\share\" for a UNC path, else empty.
void rootOfPath(const char* path, char* output, size_t capacity = nameCapacity);

}  // namespace vek
