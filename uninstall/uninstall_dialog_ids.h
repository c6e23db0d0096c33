// Control identifiers of the uninstaller's dialogs, shared by the support
// offer's resource script and the code (hence macros). The progress window
// uses the page templates' progress layout, whose ids are the same numbers.
#pragma once

#define IDC_UNINSTALL_ACCEPT 1001
#define IDC_UNINSTALL_CANCEL 1003
#define IDC_UNINSTALL_PROGRESS_BAR 1007
#define IDC_UNINSTALL_TEXT 1009
#define IDC_UNINSTALL_FILE_NAME 1011
#define IDC_UNINSTALL_BANNER 1032
#define IDC_UNINSTALL_BANNER_CAPTION 1034
#define IDC_UNINSTALL_HEADER_CAPTION 1035
