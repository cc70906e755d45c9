/*
 * Puts one file to WinVerifyTrust and passes the raw status back through trust_status;
 * verify_code_signature narrows that status to yes or no.
 */
#include "platform/signature.h"

#include "platform/win32/trust.h"
#include "platform/win32/win_text.h"

#include <softpub.h>
#include <wintrust.h>

namespace platform {

LONG win32::trust_status(const std::wstring& file_path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = file_path.c_str();

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // Verifying leaves state behind that the later CLOSE call frees, so both calls must use the same
  // data. The verdict is the first call's status.
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  HWND no_user = static_cast<HWND>(INVALID_HANDLE_VALUE);
  LONG status = WinVerifyTrust(no_user, &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(no_user, &action, &data);
  return status;
}

bool verify_code_signature(const std::string& path) noexcept {
  try {
    // Converting the path can throw, which would end the program in a noexcept function.
    return win32::trust_status(win_text::wide(path)) == ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
