#include "appfiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

std::string Sibling(const char* name) { return (fs::path(ProgramFolder()).parent_path() / name).string(); }

TEST(AppFolders, ProgramFolderAndItsSiblings) {
  EXPECT_EQ(std::string(GetAppDirectory()), ProgramFolder());
  EXPECT_EQ(std::string(GetDefaultImportDirectory()), Sibling("samples"));
  for (const char* folder : {"media", "samples", "Tools", "html"}) EXPECT_TRUE(AppFolderExists(folder)) << folder;
  EXPECT_FALSE(AppFolderExists("no such folder"));
  EXPECT_FALSE(AppFolderExists("media/Windows XP Ding.wav"));  // a file is no folder
}

TEST(AppFolders, FilesInTheSiblingFolders) {
  // The build generates the media sounds.
  EXPECT_EQ(std::string(GetMediaFilePathName("error.wav")), Sibling("media") + "/error.wav");
  EXPECT_EQ(std::string(GetMediaFilePathName("missing.wav")), "missing.wav");
  EXPECT_EQ(std::string(GetToolPathName("missing.exe")), "missing.exe");

  const std::string name = "appfiles_test_" + std::to_string(getpid()) + ".htm";
  const fs::path page = fs::path(Sibling("html")) / name;
  std::ofstream(page) << "<html></html>";
  EXPECT_EQ(std::string(GetHtmlPathName(name.c_str())), "file://" + Sibling("html") + "/" + name);
  fs::remove(page);
  EXPECT_EQ(std::string(GetHtmlPathName(name.c_str())), name);
}

TEST(AppFolders, LookupsLeaveTheCurrentDirectoryAlone) {
  const fs::path before = fs::current_path();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        GetMediaFilePathName("error.wav");
        GetDefaultImportDirectory();
        AppFolderExists("html");
      }
    });
  }
  for (int i = 0; i < 200; ++i) ASSERT_EQ(fs::current_path(), before);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(fs::current_path(), before);
}

TEST(AppFolders, PlaySoundFile) {
  EXPECT_TRUE(PlaySoundFile("Windows XP Ding.wav"));
  EXPECT_TRUE(PlaySoundFile("error.wav"));
  EXPECT_FALSE(PlaySoundFile("no such sound.wav"));
}

TEST(AppFiles, TextFileContent) {
  TempFolder folder;
  const fs::path dir = folder.Path();
  std::string text(10000, 'x');
  for (size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);
  std::ofstream(dir / "long.txt", std::ios::binary) << text;
  EXPECT_EQ(std::string(GetTextFileContent((dir / "long.txt").c_str())), text);  // blocks of 4095, 4095, 1810

  std::string zero = "abc" + std::string(1, '\0') + "def";
  zero += std::string(4095 - zero.size(), 'y') + "second block";
  std::ofstream(dir / "zero.txt", std::ios::binary) << zero;
  EXPECT_EQ(std::string(GetTextFileContent((dir / "zero.txt").c_str())), "abcsecond block");

  std::ofstream(dir / "empty.txt");
  EXPECT_EQ(std::string(GetTextFileContent((dir / "empty.txt").c_str())), "");
  EXPECT_EQ(std::string(GetTextFileContent((dir / "missing.txt").c_str())), "");
}

TEST(AppFiles, UniqueNamesRunFromOneToAMillion) {
  CString first("Frame");
  SetUniqueName(first);
  ASSERT_EQ(first.GetLength(), 12);
  int number = std::stoi(std::string(first.Mid(5)));
  // Run on to the largest value; the next one starts again at 1.
  CString name;
  for (; number < 1000000; ++number) {
    name = "Frame";
    SetUniqueName(name);
  }
  EXPECT_EQ(std::string(name), "Frame1000000");
  name = "Frame";
  SetUniqueName(name);
  EXPECT_EQ(std::string(name), "Frame0000001");
}

TEST(AppFiles, IdentifiersIncrease) {
  unsigned char* a = GetNextUniqueID();
  unsigned char* b = GetNextUniqueID();
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(a) + 1);
}

TEST(AppFiles, DXTemplateNames) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"2nd box-part.1", "_2nd_box_part_1"},
      {"_a", "_a"},
      {"", ""},
      {"Frame01", "Frame01"},
      {"a b\tc", "a_b_c"},
      {"9", "_9"},
      {"caf\xc3\xa9", "caf__"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(GetDXTemplateName(c.name)), c.expected) << c.name;
}

TEST(AppFiles, HugeMemCopy) {
  for (unsigned int size : {0u, 1u, 65534u, 65535u, 65536u, 200000u}) {
    std::vector<unsigned char> src(size + 1), dst(size + 1, 0xEE);
    for (unsigned int i = 0; i < size; ++i) src[i] = static_cast<unsigned char>(i * 7 + i / 251);
    HugeMemCopy(dst.data(), src.data(), size);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + size, dst.begin())) << size;
    EXPECT_EQ(dst[size], 0xEE) << size;  // nothing beyond
  }
}

// A process's temporary files: in a folder of its own that only the user can
// enter, each made new with the user's permissions alone, and the folder
// gone with the process that made it; a child made by fork that ends leaves
// its parent's folder alone.
TEST(PrivateTemporaryFolder, IsTheUsersAloneAndGoesWithTheProcessThatMadeIt) {
  int pipeline[2];
  ASSERT_EQ(::pipe(pipeline), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child makes a folder and a file, tells where, and ends normally.
    ::close(pipeline[0]);
    std::string file;
    const int descriptor = CreatePrivateTemporaryFile("probe", ".txt", &file);
    if (descriptor < 0) std::_Exit(2);
    ::close(descriptor);
    // A grandchild that ends takes nothing with it.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) std::exit(0);
    int status = 0;
    ::waitpid(grandchild, &status, 0);
    if (!fs::exists(file)) std::_Exit(4);
    const std::string told = file + "\n";
    if (::write(pipeline[1], told.data(), told.size()) != static_cast<ssize_t>(told.size())) std::_Exit(3);
    std::exit(0);
  }
  ::close(pipeline[1]);
  std::string told;
  char c = 0;
  while (::read(pipeline[0], &c, 1) == 1 && c != '\n') told += c;
  ::close(pipeline[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_FALSE(told.empty());
  const fs::path file(told);
  EXPECT_EQ(file.parent_path().parent_path(), fs::temp_directory_path());
  EXPECT_EQ(file.parent_path().filename().string().rfind("vorever-", 0), 0u) << file;
  EXPECT_FALSE(fs::exists(file.parent_path())) << "the folder goes with its process";

  // This process's own folder, as the child saw it before it ended.
  std::string path;
  const int descriptor = CreatePrivateTemporaryFile("probe", ".txt", &path);
  ASSERT_GE(descriptor, 0);
  ::close(descriptor);
  struct stat folder {};
  struct stat made {};
  ASSERT_EQ(::lstat(fs::path(path).parent_path().c_str(), &folder), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(folder.st_uid, ::getuid());
  ASSERT_EQ(::lstat(path.c_str(), &made), 0);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 0600u);
  // Every file is new: a second one of the same stem has a name of its own.
  std::string second;
  const int again = CreatePrivateTemporaryFile("probe", ".txt", &second);
  ASSERT_GE(again, 0);
  ::close(again);
  EXPECT_NE(second, path);
  EXPECT_EQ(fs::path(second).parent_path(), fs::path(path).parent_path());
  fs::remove(path);
  fs::remove(second);
}

// A private folder that is gone (a cleaner of the temporary folder removed
// it), or is no longer the user's alone, or has a link in its place, is made
// anew under a new name, as private as the first and never through the
// link; files asked for at once from several threads all go into the one new
// folder.
TEST(PrivateTemporaryFolder, IsMadeAnewWhenItIsGoneOrNoLongerPrivate) {
  const auto expectPrivate = [](const fs::path& folder) {
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0) << folder;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
    EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    EXPECT_EQ(status.st_uid, ::geteuid()) << folder;
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(folder.filename().string().rfind("vorever-", 0), 0u) << folder;
  };
  TempFolder elsewhere;
  const struct {
    const char* what;
    void (*spoil)(const fs::path& folder, const std::string& elsewhere);
  } cases[] = {
      {"removed", [](const fs::path& folder, const std::string&) { fs::remove_all(folder); }},
      {"opened to others",
       [](const fs::path& folder, const std::string&) {
         fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
       }},
      {"a link in its place",
       [](const fs::path& folder, const std::string& elsewhere) {
         fs::remove_all(folder);
         fs::create_directory_symlink(elsewhere, folder);
       }},
  };
  std::vector<fs::path> spoiled;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path before = GetPrivateTemporaryFolder();
    ASSERT_FALSE(before.empty());
    c.spoil(before, elsewhere.Path());
    spoiled.push_back(before);
    constexpr int kThreads = 6;
    std::vector<std::string> paths(kThreads);
    std::vector<int> descriptors(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] { descriptors[i] = CreatePrivateTemporaryFile("probe", ".txt", &paths[i]); });
    for (std::thread& thread : threads) thread.join();
    const fs::path after = GetPrivateTemporaryFolder();
    EXPECT_NE(after, before);
    expectPrivate(after);
    for (int i = 0; i < kThreads; ++i) {
      ASSERT_GE(descriptors[i], 0) << "file " << i;
      ::close(descriptors[i]);
      EXPECT_EQ(fs::path(paths[i]).parent_path(), after);
      fs::remove(paths[i]);
    }
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "nothing made through the link";
  for (const fs::path& folder : spoiled) fs::remove_all(folder);
}

// Every folder that the process made goes at its end, normal or by a
// signal: those it left when they stopped being private too, but only while
// each is still a folder of the user's own and not a link; no link, in a
// folder's place or inside one, is followed.
TEST(PrivateTemporaryFolder, EveryFolderThatTheProcessMadeGoesAtItsEnd) {
  TempFolder elsewhere;
  std::ofstream(elsewhere.Path("kept")) << "not the program's";
  // This process's folder is opened for the while, so that the children
  // make folders of their own.
  const fs::path own = GetPrivateTemporaryFolder();
  ASSERT_FALSE(own.empty());
  fs::permissions(own, fs::perms::others_exec, fs::perm_options::add);
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "ended by SIGTERM" : "ended normally");
    int pipeline[2];
    ASSERT_EQ(::pipe(pipeline), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeline[0]);
      if (bySignal) RemovePrivateTemporaryFolderOnSignals();
      // One folder opened to others, with a link to another folder in it;
      // one with a link in its place; the one in use.
      const std::string opened = GetPrivateTemporaryFolder();
      if (opened.empty() || ::symlink(elsewhere.Path().c_str(), (opened + "/link").c_str()) != 0 ||
          ::chmod(opened.c_str(), 0777) != 0)
        std::_Exit(2);
      const std::string linked = GetPrivateTemporaryFolder();
      if (linked.empty() || linked == opened || ::rmdir(linked.c_str()) != 0 ||
          ::symlink(elsewhere.Path().c_str(), linked.c_str()) != 0)
        std::_Exit(3);
      std::string file;
      const int descriptor = CreatePrivateTemporaryFile("probe", ".txt", &file);
      if (descriptor < 0) std::_Exit(4);
      ::close(descriptor);
      const std::string told = opened + "\n" + linked + "\n" + fs::path(file).parent_path().string() + "\n";
      if (::write(pipeline[1], told.data(), told.size()) != static_cast<ssize_t>(told.size())) std::_Exit(5);
      ::close(pipeline[1]);
      if (!bySignal) std::exit(0);
      ::raise(SIGTERM);
      for (;;) ::pause();
    }
    ::close(pipeline[1]);
    std::string told;
    char c = 0;
    while (::read(pipeline[0], &c, 1) == 1) told += c;
    ::close(pipeline[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (bySignal) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    std::vector<fs::path> folders;
    for (size_t start = 0, end; (end = told.find('\n', start)) != std::string::npos; start = end + 1)
      folders.emplace_back(told.substr(start, end - start));
    ASSERT_EQ(folders.size(), 3u) << told;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders[0]))) << "the folder opened to others goes";
    EXPECT_TRUE(fs::is_symlink(folders[1])) << "a link in a folder's place stays";
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders[2]))) << "the folder in use goes";
    EXPECT_EQ(FileContents(elsewhere.Path("kept")), "not the program's");
    fs::remove(folders[1]);
  }
  fs::permissions(own, fs::perms::others_exec, fs::perm_options::remove);
  EXPECT_EQ(fs::path(GetPrivateTemporaryFolder()), own);
}

}  // namespace
