// Message boxes of the module's dialogs.
#include "win32_message_box.h"

namespace vek {

BoxAnswer showWindowMessageBox(HWND owner, const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  // Any buttons value other than boxYesNo gets a single OK button, so only a yes/no box can answer
  // boxAnswerYes or boxAnswerNo.
  UINT style = buttons == boxYesNo ? MB_YESNO : MB_OK;
  switch (icon) {
    case boxIconExclamation: style |= MB_ICONEXCLAMATION; break;
    case boxIconQuestion: style |= MB_ICONQUESTION; break;
    case boxIconInformation: style |= MB_ICONINFORMATION; break;
    case boxIconNone: break;
  }
  // Any other return, including 0 when the box cannot be shown, becomes boxNoAnswer.
  switch (MessageBoxA(owner, text, caption, style)) {
    case IDOK: return boxAnswerOk;
    case IDYES: return boxAnswerYes;
    case IDNO: return boxAnswerNo;
    default: return boxNoAnswer;
  }
}

}  // namespace vek
