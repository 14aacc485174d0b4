// The license dialog's logic: the script fills the license text, which is
// shown until the user accepts or declines; without one the dialog ends at
// once as accepted.
#include "display/license_flow.h"

#include "shell/shell_state.h"
#include "startup/run_state.h"

namespace vek {

bool initLicenseDialog(LicenseDialog& dialog) {
  dialog.runLicensePhase();
  if (runState.licenseText == nullptr) {
    dialog.endDialog(licenseAccepted);
    return false;
  }
  dialog.showLicenseText(runState.licenseText);
  releaseLicenseText();
  return true;
}

bool licenseCommand(LicenseDialog& dialog, int command) {
  if (command == licenseCommandAccept) {
    dialog.endDialog(licenseAccepted);
    return true;
  }
  if (command == licenseCommandDecline) {
    dialog.endDialog(licenseDeclined);
    return true;
  }
  return false;
}

int runLicenseDialog(LicenseDialog& dialog) {
  if (!initLicenseDialog(dialog)) return licenseAccepted;
  for (;;) {
    const int command = dialog.waitForCommand();
    if (licenseCommand(dialog, command)) return command == licenseCommandAccept ? licenseAccepted : licenseDeclined;
  }
}

}  // namespace vek
