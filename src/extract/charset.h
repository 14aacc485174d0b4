// Character sets of names: the lead-byte table for walking narrow strings in
// double-byte code pages, conversions between the narrow, OEM and UTF-16
// forms, and UTF-16 text stored as little-endian byte pairs in archives.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace vek {

struct LeadByteTable {
  uint8_t isLead[256];  // non-zero when the byte starts a two-byte character
  bool multiByte;       // the code page has characters longer than one byte
};

// Fills runState.leadByteTable from the active narrow code page.
void buildLeadByteTable();
// Installs a given table (tests use it to simulate a double-byte code page).
void setLeadByteTable(const LeadByteTable& table);

// The next character: two bytes on for a lead byte when the table is
// multi-byte, else one; never steps past the terminator.
const char* nextChar(const char* position);
char* nextChar(char* position);
// First and last position of a byte, never matching the second byte of a
// double-byte character; null when absent.
const char* findCharDbcs(const char* text, char byte);
const char* findLastCharDbcs(const char* text, char byte);

inline int32_t ntVersion() { return platform::ntVersion(); }

bool wideToNarrow(const WideChar* source, char* output, size_t capacity);
bool narrowToWide(const char* source, WideChar* output, size_t capacity);
// Unit i = byte 2i + 256 * byte 2i+1, for i below count; stops after storing a
// zero unit and adds no terminator of its own when count is reached first.
WideChar* wideFromLittleEndian(const uint8_t* bytes, WideChar* output, size_t count);
// OEM to narrow and back; output may be the source (names live in 1024-byte buffers).
void oemToAnsi(const char* source, char* output, size_t capacity = 1024);
void ansiToOem(const char* source, char* output, size_t capacity = 1024);
uint8_t upperOemChar(uint8_t character);

}  // namespace vek
