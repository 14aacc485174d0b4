// Locale-dependent texts of the replace dialog.
#include "locale_texts.h"

#include "common/text.h"
#include "shell/digit_groups.h"
#include "startup/message_texts.h"

namespace vek {
namespace {

// The first character of the user's thousands separator, looked up once:
// the locale does not change during a run.
char thousandsSeparator() {
  static bool lookedUp = false;
  static char separator = 0;
  if (!lookedUp) {
    char text[8];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) > 0) separator = text[0];
    lookedUp = true;
  }
  return separator;
}

}  // namespace

// Groups of three digits with the locale's separator: the fixed format that
// GetNumberFormatA would give with it, without its round trip through text.
void formatNumber(uint64_t value, char* output, size_t capacity) {
  groupDigits(value, thousandsSeparator(), output, capacity);
}

void formatModifiedText(const SYSTEMTIME& localTime, char* output, size_t capacity) {
  char date[80] = "";
  char time[80] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &localTime, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &localTime, nullptr, time, sizeof time);
  formatText(output, capacity, "%s %s %s", loadText(msgModifiedOn), date, time);
}

}  // namespace vek
