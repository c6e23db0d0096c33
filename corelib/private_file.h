// A new file that nobody else can have prepared or can change: for files an
// elevated program writes and then runs or hands to the system, in folders
// other users may write to (the Windows folder's temp).
#pragma once

#include "corelib/handles.h"

#include <string>
#include <string_view>

namespace qx {

// Creates `path` for writing only when nothing is there: an existing file,
// folder or link (even a dangling one) makes it fail with ERROR_FILE_EXISTS.
// The file's access list is protected from inheritance and grants access
// only to the system, the administrators and the current user. Invalid
// handle on failure, with the last error set.
UniqueHandle CreatePrivateFile(std::wstring_view path);

// CreatePrivateFile on `folder`\`name`, and when that name is taken on
// `folder`\<stem>-<n><extension> for the first free n. `created` receives
// the path used.
UniqueHandle CreatePrivateFileInFolder(std::wstring_view folder, std::wstring_view name, std::wstring& created);

}  // namespace qx
