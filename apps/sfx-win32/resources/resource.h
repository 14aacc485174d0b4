// Resource and control ids of the Windows module, shared by veksfx.rc and the
// dialog code. Plain macros: the resource compiler reads this file too.
// Dialogs are named by their resource names ("STARTDLG" ...), not by ids, and
// several dialogs reuse the same small control ids, so each id is named after
// its dialog.
#pragma once

// Icon and side picture, loaded by name from the module at start-up.
#define IDI_START_ICON 100
#define IDB_START_BITMAP 101

// The application manifest: resource 1 of type 24 (RT_MANIFEST).
#define IDR_APPLICATION_MANIFEST 1

// Buttons with the system's own ids: IDOK (1) and IDCANCEL (2).

// "STARTDLG": the start dialog, later the information window.
#define IDC_START_DESTINATION 101  // drop-down combo box with an edit field
#define IDC_START_BROWSE 102
#define IDC_START_TEXT 103  // plain edit, replaced by a rich edit with the same id
#define IDC_START_PROGRESS 104
#define IDC_START_PICTURE 105

// "LICENSEDLG"
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_PICTURE 102

// "GETPASSWORD1"
#define IDC_PASSWORD_EDIT 101
#define IDC_PASSWORD_FILE_NAME 102

// "ASKNEXTVOL"
#define IDC_VOLUME_NAME 101
#define IDC_VOLUME_BROWSE 102

// "REPLACEFILEDLG": icon, size and time of the existing file, then the same
// for the file in the archive.
#define IDC_REPLACE_FILE_NAME 101
#define IDC_REPLACE_EXISTING_ICON 102
#define IDC_REPLACE_ARCHIVED_ICON 103
#define IDC_REPLACE_EXISTING_SIZE 104
#define IDC_REPLACE_ARCHIVED_SIZE 105
#define IDC_REPLACE_EXISTING_TIME 106
#define IDC_REPLACE_ARCHIVED_TIME 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_TO_ALL 111
#define IDC_REPLACE_NO_TO_ALL 112
#define IDC_REPLACE_CANCEL 113

// "RENAMEDLG"
#define IDC_RENAME_CURRENT 101
#define IDC_RENAME_NEW 102
