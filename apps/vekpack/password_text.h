// A password as vekpack holds it: in one fixed buffer of the engine's
// password size, never in a std::string (whose copies and reallocations
// would leave the text behind in freed memory), and zeroed when it goes.
#pragma once

#include <stddef.h>

namespace vek::vekpack {

// The engine keeps a password in 128 bytes (runState.storedPassword, the
// key cache), so a longer one could never be typed back in at extraction.
constexpr size_t passwordCapacity = 128;
constexpr size_t longestPassword = passwordCapacity - 1;

class PasswordText {
 public:
  PasswordText() = default;
  PasswordText(const PasswordText& other);
  PasswordText& operator=(const PasswordText& other);
  ~PasswordText();

  // False, and the password is left empty, when text is longer than
  // longestPassword bytes.
  bool assign(const char* text, size_t length);
  void wipe();

  const char* text() const { return text_; }
  size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool operator==(const PasswordText& other) const;

 private:
  char text_[passwordCapacity] = {};
  size_t length_ = 0;
};

// Overwrites a buffer that held a password (a command-line word, say).
void wipeText(char* text, size_t length);

}  // namespace vek::vekpack
