// Opening a file for reading only when it is a regular file: a pipe or a
// device in its place could keep the reader waiting, or give bytes, without
// end.
#pragma once

namespace win32 {

// Opens the file at path (a native path) for reading when it is a regular
// file. The open itself never waits (opening a pipe waits for a writer
// otherwise); the descriptor it gives (close-on-exec) reads as usual. -1
// with errno set when it cannot be opened, EINVAL when it is no regular file.
int OpenRegularFileForReading(const char* path);

}  // namespace win32
