// Asking for the password of a new archive: twice on the terminal, without
// echo, so that a typing error cannot lock the user out of what they pack.
#pragma once

#include <string>

#include "password_text.h"

namespace vek::vekpack {

// Fills password and returns 0, or writes why not and returns the exit
// code: 255 when the user cancelled (Ctrl+C), 2 when no usable password
// came (the end of input, an empty or overlong password, two different
// entries). Nothing has been written when it fails.
int enterNewPassword(const std::string& archive, PasswordText* password);

// For x, t, l and c: a password from the command line becomes the run's
// stored password, which the engine hands out instead of asking. Without
// one the engine asks on the terminal once, when it first needs it.
void presetRunPassword(const PasswordText& password);

}  // namespace vek::vekpack
