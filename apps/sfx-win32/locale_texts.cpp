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

void formatNumber(uint64_t value, char* output, size_t capacity) {
  if (capacity == 0) return;
  output[0] = 0;
  char separator[2] = {thousandsSeparator(), 0};
  char plain[groupedNumberCapacity];
  formatText(plain, sizeof plain, "%llu", static_cast<unsigned long long>(value));

  // A fixed format: the locale only lends its separator.
  char decimalPoint[] = ".";
  NUMBERFMTA format;
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = decimalPoint;
  format.lpThousandSep = separator;
  format.NegativeOrder = 0;
  int outputCapacity = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, plain, &format, output, outputCapacity) == 0) {
    groupDigits(value, separator[0], output, capacity);
  }
}

void formatModifiedText(const SYSTEMTIME& localTime, char* output, size_t capacity) {
  char date[80] = "";
  char time[80] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &localTime, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &localTime, nullptr, time, sizeof time);
  formatText(output, capacity, "%s %s %s", loadText(msgModifiedOn), date, time);
}

}  // namespace vek
