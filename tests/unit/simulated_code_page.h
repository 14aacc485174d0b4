// Puts a simulated double-byte code page in place for one test: 0x83 starts a
// two-byte character, so 0x83 0x5C is one character whose second byte has the
// backslash value. The real table is rebuilt when the guard ends.
#pragma once

#include <string.h>

#include <string>

#include "extract/charset.h"

namespace vek {
namespace testing {

class ScopedLeadByteTable {
 public:
  explicit ScopedLeadByteTable(bool multiByte, uint8_t leadByte = 0x83) {
    LeadByteTable table;
    memset(&table, 0, sizeof(table));
    table.isLead[leadByte] = 1;
    table.multiByte = multiByte;
    setLeadByteTable(table);
  }
  ~ScopedLeadByteTable() { buildLeadByteTable(); }
  ScopedLeadByteTable(const ScopedLeadByteTable&) = delete;
  ScopedLeadByteTable& operator=(const ScopedLeadByteTable&) = delete;
};

// 0x83 is a lead byte.
struct DoubleByteCodePage : ScopedLeadByteTable {
  DoubleByteCodePage() : ScopedLeadByteTable(true) {}
};
// 0x83 is marked but the code page is single-byte, so the mark must not count.
struct SingleByteCodePage : ScopedLeadByteTable {
  SingleByteCodePage() : ScopedLeadByteTable(false) {}
};

// ASCII text as UTF-16, for the wide twins.
inline std::u16string toWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
inline std::string fromWide(const std::u16string& text) {
  std::string result;
  for (char16_t unit : text) result += static_cast<char>(unit);
  return result;
}

}  // namespace testing
}  // namespace vek
