// Control identifiers of the crash dialog, shared by its resource script and
// its code (hence macros).
#pragma once

#define IDC_CRASH_INFORM_US 2700
#define IDC_CRASH_EXIT 2701
#define IDC_CRASH_APOLOGY 2702
#define IDC_CRASH_REPORT 2703
#define IDC_CRASH_COPY_REPORT 2704
#define IDC_CRASH_EMAIL 2705
#define IDC_CRASH_EMAIL_LABEL 2706
#define IDC_CRASH_COMMENTS 2707
#define IDC_CRASH_COMMENTS_LABEL 2708
#define IDC_CRASH_SEPARATOR 66
