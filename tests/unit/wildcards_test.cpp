// Wildcard matching of archived names and the selection masks built on it.
#include "extract/wildcards.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool expected;
};

TEST(WildcardMatch, PatternTable) {
  const MatchCase cases[] = {
      {"*", "", true},
      {"*", "any name.txt", true},
      {"*.*", "readme", true},
      {"*.*", "", true},
      {"abc.*", "abc", true},
      {"abc.*", "abcd", false},
      {"*.", "readme", true},
      {"*.", "readme.", true},
      {"*.", "a.b", false},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.b.txt", true},
      {"*.txt", "atxt", false},
      {"*.txt", "a.txt.bak", false},
      {"*.TXT", "a.txt", true},
      {"*.t?t", "a.b.txt", true},
      {"a?", "a", false},
      {"a?", "ab", true},
      {"a*", "a", true},
      {"a**", "a", false},
      {"?", "", false},
      {"*x", "", false},
      {"a?c", "ABC", true},
      {"A*Z", "abcz", true},
      {"a*z", "abc", false},
      {"name", "NAME", true},
      {"name", "names", false},
      {"name.", "name", true},
      {"", "", true},
      {"", "a", false},
      {"docs\\*.txt", "DOCS\\a.txt", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.expected) << c.pattern << " vs '" << c.name << "'";
  }
}

TEST(MaskMatches, StarSelectsEverythingButReservedNames) {
  const MatchCase cases[] = {
      {"*", "docs\\readme.txt", true},
      {"*", "readme", true},
      {"*", "a/b/c", true},
      {"*", "__vek_setup.dat", false},
      {"*", "__VEK_x", false},
      {"*", "docs\\__Vek_cfg", false},
      {"*", "__vek_", false},
      {"*", "__vek", true},
      {"*", "__vek_dir\\file", true},
      {"*", "x__vek_", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(maskMatches(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
  }
}

TEST(MaskMatches, FolderAndPrefixRules) {
  const MatchCase cases[] = {
      // The mask names the file or a folder that holds it.
      {"docs", "docs\\x.txt", true},
      {"docs", "DOCS/sub/x.txt", true},
      {"docs", "docs", true},
      {"doc", "docs\\x.txt", false},
      {"docs\\readme.txt", "docs", false},
      // A mask ending in a separator selects what lies directly in that folder.
      {"docs\\", "docs\\x.txt", true},
      {"docs\\", "Docs\\y", true},
      {"docs\\", "docs\\sub\\y.txt", false},
      {"docs\\", "other\\x.txt", false},
      // Without wildcards the folders must be equal.
      {"readme.txt", "README.TXT", true},
      {"readme.txt", "docs\\readme.txt", false},
      {"docs\\readme.txt", "docs\\readme.txt", true},
      {"docs\\readme.txt", "docs\\other.txt", false},
      // Wildcards in the name part: the name's folder must begin with the mask's.
      {"*.txt", "a\\b.txt", true},
      {"*.txt", "a\\b.doc", false},
      {"docs\\*.txt", "docs\\a.txt", true},
      {"docs\\*.txt", "docs\\sub\\a.txt", true},
      {"docs\\*.txt", "other\\a.txt", false},
      {"docs\\*.txt", "do\\a.txt", false},
      {"docs\\*", "docs\\__vek_x", false},
      // Wildcards in the folder part: the whole paths are matched.
      {"d*\\a.txt", "docs\\a.txt", true},
      {"d*\\a.txt", "x\\a.txt", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(maskMatches(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace vek
