// The wiped password buffer.
#include "password_text.h"

#include <string.h>

#include "common/text.h"

namespace vek::vekpack {

// Delegates to assignment; the members are already zeroed by their initializers, so the first wipe
// there does no harm.
PasswordText::PasswordText(const PasswordText& other) { *this = other; }

PasswordText& PasswordText::operator=(const PasswordText& other) {
  if (this != &other) {
    wipe();
    memcpy(text_, other.text_, sizeof text_);
    length_ = other.length_;
  }
  return *this;
}

PasswordText::~PasswordText() { wipe(); }

bool PasswordText::assign(const char* text, size_t length) {
  wipe();
  // Because the buffer is wiped before the check, an overlong text leaves the password empty, and
  // the unused tail stays zero, so text() is NUL-terminated.
  if (length > longestPassword) return false;
  memcpy(text_, text, length);
  length_ = length;
  return true;
}

void PasswordText::wipe() {
  wipeMemory(text_, sizeof text_);
  length_ = 0;
}

bool PasswordText::operator==(const PasswordText& other) const {
  // Only the first length_ bytes are compared.
  return length_ == other.length_ && memcmp(text_, other.text_, length_) == 0;
}

void wipeText(char* text, size_t length) {
  if (text != nullptr && length > 0) wipeMemory(text, length);
}

}  // namespace vek::vekpack
