// A file written under a name of its own beside the file it is to replace,
// which takes the target's place once it is whole (a rename, so that a
// reader sees the old file or the new one, never a part). Every writer gets
// a new name, made exclusively, so that writers of one target at once never
// write into or remove each other's file; the name is short whatever the
// target's length, so that a target whose name is at the system's limit
// can still be replaced.
#pragma once

#include <string>

namespace win32 {

// Creates a new empty file for writing (read-write, close-on-exec) in the
// folder of target, with the permissions a new file gets (0666 less the
// umask). Its name starts with "." and ends in ".partial". Returns the
// descriptor and sets *path; -1 with errno set when no file can be made
// there.
int CreateReplacementFile(const std::string& target, std::string* path);

}  // namespace win32
