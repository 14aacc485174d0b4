// Character sets of names: the lead-byte table and the walkers built on it,
// and thin forwards to the platform's code-page conversions.
#include "extract/charset.h"

#include "startup/run_state.h"

namespace vek {

void buildLeadByteTable() {
  LeadByteTable& table = runState.leadByteTable;
  table.multiByte = platform::narrowLeadBytes(table.isLead);
}

void setLeadByteTable(const LeadByteTable& table) { runState.leadByteTable = table; }

namespace {

// Names can be walked by code that runs before the entry routine builds the
// table (static constructors, tests), so the table is also filled here.
// runState has only constant initialisation, so it is ready by then.
const bool leadByteTableReady = (buildLeadByteTable(), true);

}  // namespace

const char* nextChar(const char* position) {
  if (*position == '\0') return position;
  const LeadByteTable& table = runState.leadByteTable;
  if (table.multiByte && table.isLead[static_cast<uint8_t>(*position)] != 0) {
    // A lead byte cut off by the terminator stops on the terminator.
    return position[1] == '\0' ? position + 1 : position + 2;
  }
  return position + 1;
}

char* nextChar(char* position) {
  return const_cast<char*>(nextChar(static_cast<const char*>(position)));
}

const char* findCharDbcs(const char* text, char byte) {
  for (const char* p = text;; p = nextChar(p)) {
    if (*p == byte) return p;
    if (*p == '\0') return nullptr;
  }
}

const char* findLastCharDbcs(const char* text, char byte) {
  const char* found = nullptr;
  for (const char* p = text;; p = nextChar(p)) {
    if (*p == byte) found = p;
    if (*p == '\0') return found;
  }
}

bool wideToNarrow(const WideChar* source, char* output, size_t capacity) {
  return platform::wideToNarrow(source, output, capacity);
}

bool narrowToWide(const char* source, WideChar* output, size_t capacity) {
  return platform::narrowToWide(source, output, capacity);
}

WideChar* wideFromLittleEndian(const uint8_t* bytes, WideChar* output, size_t count) {
  for (size_t i = 0; i < count; i++) {
    output[i] = static_cast<WideChar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (output[i] == 0) break;
  }
  return output;
}

void oemToAnsi(const char* source, char* output, size_t capacity) {
  platform::oemToNarrow(source, output, capacity);
}

void ansiToOem(const char* source, char* output, size_t capacity) {
  platform::narrowToOem(source, output, capacity);
}

uint8_t upperOemChar(uint8_t character) { return platform::upperOemChar(character); }

}  // namespace vek
