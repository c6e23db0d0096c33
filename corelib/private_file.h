// New files that nobody else can have prepared or can change: for a file an
// elevated process writes and then runs or hands to another program, in
// folders other users may write to. The access list is the file's own (not
// inherited from the folder): full access for the system, the
// administrators and the process's user.
#pragma once

#include "corelib/handles.h"

#include <string>
#include <string_view>

namespace qx {

// Removes what stands at `path` (a file or a link left by anyone), then
// creates the file anew, never opening an existing one. Readers may share
// it; writers and deleters may not while the handle lives. Invalid with the
// system's error as last error.
UniqueHandle CreatePrivateFile(std::wstring_view path);

// Creates `path` for writing only when nothing is there: an existing file,
// folder or link (even a dangling one) makes it fail with ERROR_FILE_EXISTS
// and is left alone. Not shared while the handle lives.
UniqueHandle CreateNewPrivateFile(std::wstring_view path);

// CreateNewPrivateFile on `folder`\`name`, and when that name is taken on
// `folder`\<stem>-<pid>-<n><extension> for the first free n. `created`
// receives the path used.
UniqueHandle CreateNewPrivateFileInFolder(std::wstring_view folder, std::wstring_view name, std::wstring& created);

}  // namespace qx
