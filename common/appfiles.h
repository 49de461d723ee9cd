// The program's folders and the files in them, unique names and
// identifiers, .x identifiers, sounds, whole text files and block copies.
#pragma once

#include <afx.h>

#include <string>

// The folder of the program's executable, without a trailing separator; empty
// when the path has no separator.
CString GetAppDirectory();

// The folder of the user's settings ("Config.dat"): $XDG_CONFIG_HOME/vorever,
// or ~/.config/vorever when that variable is not an absolute path. The folder
// of what the program writes as it runs (its trace log, the device creation
// log): $XDG_STATE_HOME/vorever, or ~/.local/state/vorever. Neither needs to
// exist yet; the program folder is never written.
CString GetSettingsDirectory();
CString GetStateDirectory();
// Makes folder, with the folders above it, for the user alone when it is
// missing; false, with errno set, when it cannot be made.
bool MakeUserFolder(const char* folder);
// Tells the user, once for each file in the process, what is wrong with a
// file that the program keeps for itself: a message box with caption (no
// owner, the stop icon) and text. Later reports of the same file, whatever
// they say, say nothing, so that the program goes on quietly.
void ReportFileOnce(const char* path, const char* text, const char* caption);
// The same, for a file that cannot be written: the text names the path,
// gives the system's reason and ends with consequence.
void ReportUnwritableFile(const char* path, int systemError, const char* caption, const char* consequence);

// The program's own folder for the files that it makes only for a while (the
// jobs' traces, the steps of a conversion): a new folder that only the user
// can enter (mode 0700), made on first use below the temporary folder ($TMPDIR,
// else /tmp) under a name no one could foresee ("vorever-XXXXXX"), and
// removed with all it holds when the process that made it ends normally (or
// by the signals below). When the folder is gone meanwhile (a cleaner of the
// temporary folder), or is no longer the user's alone, the next use makes
// another, under a new name; at the end every folder that the process made
// is removed, each one only while it is still a folder of the user's own and
// not a link, and no link is ever followed. Empty, with errno set, when none
// can be made.
std::string GetPrivateTemporaryFolder();
// Creates a new file in that folder, named stem, a number that the process
// has not given before and extension ("job_12.txt"), for writing: made
// exclusively, never through a link, readable by the user alone (0600).
// Returns the descriptor (close-on-exec) and sets *path; -1 with errno set
// when no file can be made.
int CreatePrivateTemporaryFile(const char* stem, const char* extension, std::string* path);
// Makes SIGTERM, SIGINT and SIGHUP remove the private temporary folders, and
// the hidden files of the saves that are being written beside their targets
// (win32::RemoveReplacementFilesBeingWritten), before they end the process,
// which then ends by the signal as it would have without this (its status
// tells the signal). A signal that the process was started ignoring stays
// ignored. For the program's start, before it starts other threads; a second
// call does nothing.
void RemovePrivateTemporaryFolderOnSignals();

// The read-only folders "media", "Tools", "html" and "samples": under
// "../share/vorever" seen from the program folder when the program is
// installed (bin/ beside share/), else beside the program folder ("../media"
// and so on), as in the build tree. The lookups below resolve them without
// touching the current directory, and throw "Error: The ../<folder>
// directory does not exist." (a const char*) when the folder is missing.
//
// The full path of fileName in the media folder when the file can be opened
// for reading, else fileName unchanged.
CString GetMediaFilePathName(const char* fileName);
// The same for the tools folder.
CString GetToolPathName(const char* fileName);
// The same for the html folder, a found file given as a "file://" URL.
CString GetHtmlPathName(const char* fileName);
// The full path of the samples folder.
CString GetDefaultImportDirectory();
// Whether the read-only folder folderName exists. Never throws.
bool AppFolderExists(const char* folderName);
// The full path of the read-only folder folderName; empty when it does not
// exist. Never throws.
CString GetReadOnlyFolder(const char* folderName);

// Plays a sound of the media folder to its end; false when it cannot be
// played. Throws as GetMediaFilePathName when the media folder is missing.
bool PlaySoundFile(const char* fileName);

// The whole content of a file, up to the first zero byte of each 4,095-byte
// block; empty when the file cannot be opened.
CString GetTextFileContent(const char* path);

// Appends a process-wide sequence number, "0000001" to "1000000" and round
// again, to name.
void SetUniqueName(CString& name);
// A new process-wide identifier (1, 2, ...), only ever compared.
unsigned char* GetNextUniqueID();

// name as an .x identifier: "_" before a leading digit, and "_" for every
// character other than letters, digits and "_".
CString GetDXTemplateName(const char* name);

// memcpy in blocks of 65,535 bytes; the areas must not overlap.
void HugeMemCopy(void* dst, const void* src, unsigned int size);
