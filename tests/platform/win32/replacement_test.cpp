// The files written beside the file they replace: a writer's file is locked
// while it is written, and the next writer of the same target removes the
// files that writers which ended without finishing left, never a file that
// a writer still holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <replacement.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The files of count writers of target made in a child process that then
// ends without renaming or removing them, as saves that were killed; their
// paths.
std::vector<std::string> LeftByEndedWriters(const std::string& target, int count) {
  int pipeline[2];
  if (::pipe(pipeline) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < count; ++i) {
      std::string path;
      if (win32::CreateReplacementFile(target, &path) < 0) ::_exit(1);
      path += '\n';
      if (::write(pipeline[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
    }
    ::_exit(0);  // killed, as far as the files are concerned: nothing of the process's end runs
  }
  ::close(pipeline[1]);
  std::vector<std::string> paths(1);
  char c = 0;
  while (::read(pipeline[0], &c, 1) == 1) {
    if (c == '\n')
      paths.emplace_back();
    else
      paths.back() += c;
  }
  paths.pop_back();
  ::close(pipeline[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return paths;
}

TEST(ReplacementFile, TheNextWriterRemovesWhatEndedWritersLeftAndNeverAFileStillWritten) {
  TempFolder folder;
  const std::string target = folder.Path("scene.x"), other = folder.Path("scene.x.old");
  std::ofstream(target) << "old";
  // Left by two writers that ended, and one of another target.
  const std::vector<std::string> left = LeftByEndedWriters(target, 2), ofOthers = LeftByEndedWriters(other, 1);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(ofOthers.size(), 1u);
  const std::string& ofOther = ofOthers[0];
  for (const std::string& path : {left[0], left[1], ofOther}) ASSERT_TRUE(fs::exists(path)) << path;
  // A file that looks like one but is no writer's: no name of the pattern.
  const std::string lookalike = folder.Path(".scene.x.notahexnumber!!.partial");
  std::ofstream(lookalike) << "kept";

  // A writer that still writes: its descriptor holds the lock.
  std::string running;
  const int writing = win32::CreateReplacementFile(target, &running);
  ASSERT_GE(writing, 0);
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_FALSE(fs::exists(left[1]));
  EXPECT_TRUE(fs::exists(ofOther)) << "another target's file is not this writer's to remove";
  EXPECT_TRUE(fs::exists(lookalike));

  // A second writer of the same target, meanwhile, leaves the first one's
  // file alone, and so does a lock tried by anyone while it is held.
  std::string second;
  const int alsoWriting = win32::CreateReplacementFile(target, &second);
  ASSERT_GE(alsoWriting, 0);
  EXPECT_TRUE(fs::exists(running));
  EXPECT_NE(second, running);
  const int probe = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the writer's file is locked";
  ::close(probe);

  // Both finish: one replaces the target, the other gives up.
  ASSERT_EQ(::write(writing, "new", 3), 3);
  ASSERT_EQ(std::rename(running.c_str(), target.c_str()), 0);
  ::close(writing);
  ::unlink(second.c_str());
  ::close(alsoWriting);
  EXPECT_EQ(FileContents(target), "new");
  std::vector<std::string> expected = {fs::path(lookalike).filename(), fs::path(ofOther).filename(), "scene.x"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(folder.Path()), expected);
}

}  // namespace
