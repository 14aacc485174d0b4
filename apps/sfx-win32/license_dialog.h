// The license dialog ("LICENSEDLG"): the script's license text with
// "Accept" and "Decline", opened modally over the start dialog before
// anything is extracted.
#pragma once

#include <windows.h>

namespace vek {

// Runs the dialog owned by owner. licenseAccepted when the user accepted or
// the script has no license to show; licenseDeclined when the user declined
// or the dialog could not be shown at all (a license nobody saw is not
// accepted).
int runLicenseDialogWindow(HINSTANCE instance, HWND owner);

}  // namespace vek
