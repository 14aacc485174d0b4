// The English string table compiled into the program, and the
// fillStringTableText that reads it. The Windows module defines its own
// fillStringTableText over its string-table resource, which holds the same
// texts; the linker then never takes this file into the module, so the
// texts are not carried twice there.
#include <stddef.h>

#include "common/text.h"
#include "startup/message_texts.h"

namespace vek {
namespace {

struct TextEntry {
  int id;
  const char* text;
};

// Ids without an entry (122, 516, 996 and the others some message paths ask
// for) have no text: loadText gives "" and the reporters write nothing.
const TextEntry englishTable[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation"},
    {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {133, "All files"},
    // The start dialog's default HTML text, in six pieces joined with a blank.
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
};

}  // namespace

const char* englishText(int id) {
  for (const TextEntry& entry : englishTable) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

void fillStringTableText(int id, char* output, int capacity) {
  if (const char* text = englishText(id)) copyText(output, text, static_cast<size_t>(capacity));
}

}  // namespace vek
