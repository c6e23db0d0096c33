// A stand-in for the system's restore library, for the restore-point tests:
// SRSetRestorePointW answers as TESS_RESTORE_ANSWER says ("ok", or a status
// number to fail with) and appends each call to the file TESS_RESTORE_RECORD
// names: "<event> <type> <sequence> <description>".
#include <windows.h>
#include <srrestoreptapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" __declspec(dllexport) BOOL WINAPI SRSetRestorePointW(RESTOREPOINTINFOW* info, STATEMGRSTATUS* status) {
  char answer[32] = "ok";
  GetEnvironmentVariableA("TESS_RESTORE_ANSWER", answer, sizeof answer);
  char record[MAX_PATH] = "";
  if (GetEnvironmentVariableA("TESS_RESTORE_RECORD", record, sizeof record) > 0) {
    if (FILE* f = std::fopen(record, "ab")) {
      char description[256 * 3] = "";
      WideCharToMultiByte(CP_UTF8, 0, info->szDescription, -1, description, sizeof description, nullptr, nullptr);
      std::fprintf(f, "%lu %lu %lld %s\n", info->dwEventType, info->dwRestorePtType, info->llSequenceNumber,
                   description);
      std::fclose(f);
    }
  }
  if (std::string(answer) == "ok") {
    status->nStatus = 0;
    status->llSequenceNumber = info->dwEventType == BEGIN_SYSTEM_CHANGE ? 4711 : info->llSequenceNumber;
    return TRUE;
  }
  status->nStatus = DWORD(std::strtoul(answer, nullptr, 10));
  status->llSequenceNumber = 0;
  return FALSE;
}
