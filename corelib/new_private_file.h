// A new file that nobody else can have prepared or can change, never in the
// place of anything that is there already: for a file an elevated program
// writes and then runs, in folders other users may write to (the Windows
// folder's temp). What stands at the name is left alone and another name is
// taken (see private_file.h for the form that replaces it).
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
UniqueHandle CreateNewPrivateFile(std::wstring_view path);

// CreateNewPrivateFile on `folder`\`name`, and when that name is taken on
// `folder`\<stem>-<n><extension> for the first free n. `created` receives
// the path used.
UniqueHandle CreateNewPrivateFileInFolder(std::wstring_view folder, std::wstring_view name, std::wstring& created);

}  // namespace qx
