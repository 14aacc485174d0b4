// Wildcard matching of archived names against selection masks, ignoring case.
//
// '*' matches any run of characters, '?' exactly one, and a '.' in a pattern
// also matches the end of a name, so "abc.*" selects "abc". Matching is byte
// by byte: a double-byte character counts as two characters.
#pragma once

namespace vek {

// The pattern matcher beneath maskMatches.
bool wildcardMatch(const char* pattern, const char* name);

// Whether a selection mask selects an archived name: the mask names the file
// or a folder holding it, or its wildcards match. Names whose name part
// begins with the reserved prefix "__vek_" are not selected by wildcards.
bool maskMatches(const char* mask, const char* name);

}  // namespace vek
