// What a save replaces: the target only when the whole file is written and
// on the disk, whatever cuts the save short; the file a link points to; never
// a folder, a device or a pipe.
#include <gtest/gtest.h>
#include <rmxfguid.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "xfile_helpers.h"

namespace {

namespace fs = std::filesystem;

const std::pair<DXFILEFORMAT, const char*> kFormats[] = {
    {DXFILEFORMAT_TEXT, "text"},
    {DXFILEFORMAT_BINARY, "binary"},
    {DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, "compressed binary"},
};

// The steps of one save after its save object is made; each gives its
// result, the first failure ends the save.
using SaveStep = std::function<HRESULT(IDirectXFileSaveObject*)>;

SaveStep SaveMeshStep(DWORD triangles) {
  return [triangles](IDirectXFileSaveObject* save) { return SaveMesh(save, triangles); };
}

HRESULT RunSave(IDirectXFile* file, const std::string& path, DXFILEFORMAT format, const std::vector<SaveStep>& steps) {
  Com<IDirectXFileSaveObject> save;
  HRESULT hr = file->CreateSaveObject(path.c_str(), format, &save);
  for (const SaveStep& step : steps)
    if (SUCCEEDED(hr)) hr = step(save.get());
  return hr;
}

// Runs the save with this process's files limited to `limit` bytes, as on a
// full disk, and gives its result: a write past the limit fails with EFBIG
// (SIGXFSZ is ignored meanwhile). In this process, not in a child forked
// from it: this process has threads (the helpers of side-by-side passes live
// as long as it), and a child forked from it holds none of them, yet the
// locks they held at the fork, and may not start threads of its own, as a
// save does, under ThreadSanitizer. Only the soft limit is lowered, so that
// it is raised again after.
HRESULT SaveWithFileSizeLimit(const std::function<HRESULT()>& save, rlim_t limit) {
  rlimit old{};
  if (getrlimit(RLIMIT_FSIZE, &old) != 0 || (old.rlim_max != RLIM_INFINITY && old.rlim_max < limit)) {
    ADD_FAILURE() << "the file-size limit cannot be set to " << limit << " bytes";
    return S_OK;
  }
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, &previous) != 0) {
    ADD_FAILURE() << "SIGXFSZ cannot be ignored";
    return S_OK;
  }
  const rlimit limited{limit, old.rlim_max};
  HRESULT hr = S_OK;
  if (setrlimit(RLIMIT_FSIZE, &limited) == 0) {
    hr = save();
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  } else {
    ADD_FAILURE() << "the file-size limit cannot be set";
  }
  sigaction(SIGXFSZ, &previous, nullptr);
  return hr;
}

// Every entry below the folder, links not followed.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

using XFileSaveTarget = XFileFolderTest;

TEST_F(XFileSaveTarget, ASaveThatFailsOrIsGivenUpLeavesTheOldFileAndNoPartialFile) {
  struct {
    const char* what;
    std::function<HRESULT(IDirectXFile*, const std::string&, DXFILEFORMAT)> save;
  } cases[] = {
      {"a refused object after the templates",
       [](IDirectXFile* file, const std::string& path, DXFILEFORMAT format) {
         return RunSave(file, path, format,
                        {SaveMeshTemplates, [](IDirectXFileSaveObject* save) { return save->SaveData(nullptr); }});
       }},
      {"given up after the data",
       [](IDirectXFile* file, const std::string& path, DXFILEFORMAT format) {
         HRESULT finished = S_OK;
         HRESULT hr = RunSave(file, path, format,
                              {SaveMeshTemplates, SaveMeshStep(100), [&](IDirectXFileSaveObject* save) {
                                 finished = FinishXFileSave(save, FALSE);
                                 return save->SaveTemplates(0, nullptr);
                               }});
         EXPECT_EQ(finished, S_OK);
         return hr;
       }},
      {"a file-size limit reached in the data",
       [](IDirectXFile* file, const std::string& path, DXFILEFORMAT format) {
         return SaveWithFileSizeLimit(
             [&] {
               return RunSave(file, path, format, {SaveMeshTemplates, SaveMeshStep(2000), [](IDirectXFileSaveObject* save) {
                                                     return FinishXFileSave(save, TRUE);
                                                   }});
             },
             4096);
       }},
  };
  for (const auto& c : cases) {
    for (const auto& [format, formatName] : kFormats) {
      SCOPED_TRACE(std::string(c.what) + ", " + formatName);
      const std::string path = PathOf("kept.x");
      std::ofstream(path) << "old content";
      EXPECT_TRUE(FAILED(c.save(m_file.get(), path, format)));
      EXPECT_EQ(FileContents(path), "old content");
      EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"kept.x"}) << "no temporary file left";
    }
  }
}

// A save told to stop (SetXFileStopCheck) writes no more: within a large
// object it ends at the next part of its output, and once the data is
// written it is given up rather than flushed. The call fails with E_ABORT
// and says that it was stopped; the target stays as it was, with no part
// left beside it.
TEST_F(XFileSaveTarget, AStoppedSaveEndsWithinAnObjectAndLeavesTheOldFile) {
  for (const auto& [format, formatName] : kFormats) {
    for (const bool withinTheMesh : {true, false}) {
      SCOPED_TRACE(std::string(formatName) + (withinTheMesh ? ", within the mesh" : ", before the flush"));
      const std::string path = PathOf("kept.x");
      std::ofstream(path) << "old content";
      // Within the mesh, the check says stop from its third ask on: the
      // templates ask once, the mesh once for each part of its output.
      int asks = 0;
      bool stop = false;
      ASSERT_EQ(SetXFileStopCheck(m_file.get(), [&] { return stop || (withinTheMesh && ++asks >= 3); }), S_OK);
      {
        Com<IDirectXFileSaveObject> save;
        ASSERT_EQ(m_file->CreateSaveObject(path.c_str(), format, &save), S_OK);
        ASSERT_EQ(SaveMeshTemplates(save.get()), S_OK);
        const HRESULT saved = SaveMesh(save.get(), 100000);
        if (withinTheMesh) {
          EXPECT_EQ(saved, E_ABORT);
          EXPECT_TRUE(GetXFileFailure().stopped);
          EXPECT_EQ(asks, 3) << "the save went on once told to stop";
        } else {
          EXPECT_EQ(saved, S_OK);
          stop = true;
        }
        EXPECT_EQ(FinishXFileSave(save.get(), TRUE), withinTheMesh ? DXFILEERR_BADFILE : E_ABORT);
        if (!withinTheMesh) EXPECT_TRUE(GetXFileFailure().stopped);
      }
      ASSERT_EQ(SetXFileStopCheck(m_file.get(), nullptr), S_OK);
      EXPECT_EQ(FileContents(path), "old content");
      EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"kept.x"}) << "no temporary file left";
    }
  }
}

// A whole save of a mesh: made, written and finished; the first failure.
HRESULT SaveWholeMesh(IDirectXFile* file, const std::string& path, DXFILEFORMAT format, DWORD triangles) {
  Com<IDirectXFileSaveObject> save;
  HRESULT hr = file->CreateSaveObject(path.c_str(), format, &save);
  if (SUCCEEDED(hr)) hr = SaveMeshTemplates(save.get());
  if (SUCCEEDED(hr)) hr = SaveMesh(save.get(), triangles);
  if (SUCCEEDED(hr)) hr = FinishXFileSave(save.get(), TRUE);
  return hr;
}

TEST_F(XFileSaveTarget, SavesOfOneFileAtOnceEachWriteAWholeFile) {
  // Six saves of one target at once, round after round, and a reader beside
  // them: every save succeeds, and the target is always one whole file.
  const std::string path = PathOf("out.x");
  ASSERT_EQ(SaveWholeMesh(m_file.get(), path, DXFILEFORMAT_BINARY, 10), S_OK);
  std::atomic<bool> saving{true};
  std::atomic<int> unreadable{0};
  std::thread reader([&] {
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    while (saving) {
      HRESULT failure = S_OK;
      DumpFile(file.get(), path, &failure);
      if (FAILED(failure)) ++unreadable;
    }
  });
  for (int round = 0; round < 8; ++round) {
    std::atomic<int> failed{0};
    std::vector<std::thread> savers;
    for (DWORD t = 0; t < 6; ++t)
      savers.emplace_back([&, t] {
        Com<IDirectXFile> file;
        file.p = CreateRegisteredFile();
        if (FAILED(SaveWholeMesh(file.get(), path, kFormats[t % 3].first, 300 + 100 * t))) ++failed;
      });
    for (std::thread& saver : savers) saver.join();
    EXPECT_EQ(failed, 0) << "round " << round;
  }
  saving = false;
  reader.join();
  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"out.x"}) << "no temporary file left";
}

TEST_F(XFileSaveTarget, ANameAtTheSystemsLimitIsSaved) {
  for (const std::size_t length : {248u, 250u, 254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 2, 'n') + ".x";
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    ASSERT_EQ(SaveWholeMesh(m_file.get(), PathOf(name), DXFILEFORMAT_TEXT, 3), S_OK);
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{name});
  }
}

TEST_F(XFileSaveTarget, AFileThatCannotBeMadeOrWrittenGivesTheSystemsReason) {
  std::ofstream(PathOf("plain")) << "a file, not a folder";
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {PathOf("missing/out.x"), ENOENT},
      {PathOf("plain/out.x"), ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Com<IDirectXFileSaveObject> save;
    EXPECT_EQ(m_file->CreateSaveObject(c.path.c_str(), DXFILEFORMAT_TEXT, &save), DXFILEERR_BADFILE);
    EXPECT_EQ(GetXFileFailure().systemError, c.error);
  }
  // A file-size limit reached: the write fails with the system's reason.
  for (const auto& [format, formatName] : kFormats) {
    SCOPED_TRACE(formatName);
    const std::string path = PathOf("limited.x");
    const HRESULT hr = SaveWithFileSizeLimit([&] { return SaveWholeMesh(m_file.get(), path, format, 2000); }, 4096);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(GetXFileFailure().systemError, EFBIG) << "the save fails with the reason \"File too large\"";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"plain"}) << "no temporary file left";
  }
}

TEST_F(XFileSaveTarget, AFinishedSaveIsInPlaceAndTakesNoMoreData) {
  for (const auto& [format, formatName] : kFormats) {
    SCOPED_TRACE(formatName);
    const std::string path = PathOf("done.x");
    std::ofstream(path) << "old content";
    Com<IDirectXFileSaveObject> save;
    ASSERT_EQ(m_file->CreateSaveObject(path.c_str(), format, &save), S_OK);
    ASSERT_EQ(SaveMeshTemplates(save.get()), S_OK);
    ASSERT_EQ(SaveMeshStep(10)(save.get()), S_OK);
    EXPECT_EQ(FileContents(path), "old content");
    EXPECT_EQ(FinishXFileSave(save.get(), TRUE), S_OK);
    EXPECT_NE(FileContents(path), "old content");
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"done.x"});
    HRESULT failure = S_OK;
    DumpFile(m_file.get(), path, &failure);
    EXPECT_EQ(failure, S_OK);
    EXPECT_NE(SaveMeshStep(10)(save.get()), S_OK) << "the file is closed";
    EXPECT_NE(FinishXFileSave(save.get(), TRUE), S_OK) << "finished once";
  }
  EXPECT_EQ(FinishXFileSave(nullptr, TRUE), DXFILEERR_BADVALUE);
}

TEST_F(XFileSaveTarget, ALinkIsFollowedAndTheFileItPointsToIsReplaced) {
  struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // link, where it points
    const char* target;                                     // the file that receives the save
  } cases[] = {
      {"a link to a file", {{"out.x", "real.x"}}, "real.x"},
      {"a link to a link in another folder", {{"out.x", "sub/inner.x"}, {"sub/inner.x", "../real.x"}}, "real.x"},
      {"a link to an absolute path", {{"out.x", "@/sub/real.x"}}, "sub/real.x"},
      {"a link to a file not there yet", {{"out.x", "new.x"}}, "new.x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "sub");
    std::ofstream(PathOf("real.x")) << "old content";
    fs::permissions(PathOf("real.x"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::ofstream(PathOf("sub/real.x")) << "old content";
    for (const auto& [link, to] : c.links) {
      const std::string destination = to[0] == '@' ? m_folder.string() + (to + 1) : std::string(to);
      fs::create_symlink(destination, m_folder / link);
    }
    const std::vector<std::string> before = Entries(m_folder);
    ASSERT_EQ(RunSave(m_file.get(), PathOf("out.x"), DXFILEFORMAT_TEXT, {SaveMeshTemplates, SaveMeshStep(3)}), S_OK);

    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(m_folder / link.first)) << link.first;
    EXPECT_NE(FileContents(PathOf(c.target)).find("template Mesh"), std::string::npos);
    EXPECT_EQ(FileContents(PathOf("out.x")), FileContents(PathOf(c.target)));
    if (std::string(c.target) == "real.x") {
      EXPECT_EQ(fs::status(PathOf("real.x")).permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
          << "the replaced file keeps its permissions";
    }
    std::vector<std::string> after = before;
    if (std::find(before.begin(), before.end(), c.target) == before.end()) {
      after.push_back(c.target);
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(Entries(m_folder), after) << "no temporary file left";
  }
}

TEST_F(XFileSaveTarget, WhatIsNotARegularFileIsRefusedAndLeftAsItWas) {
  struct {
    const char* what;
    std::function<void(const std::string&)> make;
    fs::file_type type;  // of the entry at the path, links not followed
    HRESULT expected;
  } cases[] = {
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, fs::file_type::directory,
       DXFILEERR_BADFILETYPE},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, fs::file_type::fifo,
       DXFILEERR_BADFILETYPE},
      {"a link to a device", [](const std::string& path) { fs::create_symlink("/dev/null", path); },
       fs::file_type::symlink, DXFILEERR_BADFILETYPE},
      {"a link to a folder", [](const std::string& path) { fs::create_directory_symlink("/", path); },
       fs::file_type::symlink, DXFILEERR_BADFILETYPE},
      {"a loop of links",
       [](const std::string& path) {
         fs::create_symlink("loop_b", path);
         fs::create_symlink("target", fs::path(path).parent_path() / "loop_b");
       },
       fs::file_type::symlink, DXFILEERR_BADFILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    const std::string path = PathOf("target");
    c.make(path);
    const std::vector<std::string> before = Entries(m_folder);
    Com<IDirectXFileSaveObject> save;
    EXPECT_EQ(m_file->CreateSaveObject(path.c_str(), DXFILEFORMAT_TEXT, &save), c.expected);
    EXPECT_EQ(save.get(), nullptr);
    EXPECT_EQ(fs::symlink_status(path).type(), c.type);
    EXPECT_EQ(Entries(m_folder), before);
  }
}

}  // namespace
