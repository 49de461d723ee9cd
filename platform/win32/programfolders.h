// Where the program finds its read-only data. In the build tree the folders
// "media", "html", "samples" and "Tools" sit beside the program folder
// (build/*/bin); installed, the program is <prefix>/bin/vorever and they are
// in <prefix>/share/vorever. The program never writes to either.
#pragma once

#include <string>

namespace win32 {

// The full path of the read-only folder name: "<program folder>/../share/
// vorever/<name>" when that is a folder, else "<program folder>/../<name>"
// when that is one (lexically resolved, without a trailing separator);
// empty when neither is.
std::string ReadOnlyFolder(const std::string& name);

}  // namespace win32
