// A file written under a name of its own beside the file it is to replace,
// which takes the target's place once it is whole (a rename, so that a
// reader sees the old file or the new one, never a part). Every writer gets
// a new name, made exclusively, so that writers of one target at once never
// write into or remove each other's file; the name is short whatever the
// target's length, so that a target whose name is at the system's limit
// can still be replaced.
//
// A writer holds an exclusive advisory lock (flock) on its file from its
// making until it has been renamed or removed; the system lets the lock go
// when the writer's process ends, however it ends. A file of that name whose
// lock no one holds was therefore left by a writer that was killed, and the
// next writer of the same target removes it. A process ended by a signal
// that it handles removes its own at once (RemoveReplacementFilesBeingWritten).
#pragma once

#include <string>

namespace win32 {

// Creates a new empty file for writing (read-write, close-on-exec) in the
// folder of target, with the permissions a new file gets (0666 less the
// umask), after removing the files that earlier writers of target left
// there. Its name starts with "." and ends in ".partial". Returns the
// descriptor, which holds the file's lock, and sets *path; -1 with errno set
// when no file can be made there. The lock goes with the last descriptor of
// that opening: a writer that closes the descriptor before the rename or
// the removal keeps a duplicate of it (F_DUPFD_CLOEXEC) open until then.
int CreateReplacementFile(const std::string& target, std::string* path);
// Removes the replacement files that this process has made and that are
// still under their names (being written), and keeps every other thread
// from making one from then on: for the end of the process by a signal,
// which would leave them otherwise until the next writer of their target.
// A file under such a name that is not the one this process made is left.
void RemoveReplacementFilesBeingWritten();

}  // namespace win32
