// The batch document's .3ds side: a .3ds file imported by the system's own
// importer, and a scene exported as a .3ds mesh file.
#include <appfiles.h>
#include <rmxfguid.h>
#include <scene3ds.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "appoptions.h"
#include "batchmode.h"
#include "frame.h"
#include "xfile.h"

namespace {

// Searches recursively through child frames and skips deleted children, so one X-file mesh
// anywhere below the frame is enough.
bool HoldsXFileMeshes(CXFileDataObject* object) {
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (!child || child->IsDeleted()) continue;
    if (child->IsATemplateGUID(&TID_D3DRMMesh) || (child->IsAFrame() && HoldsXFileMeshes(child))) return true;
  }
  return false;
}

// A new empty file of the program's own temporary folder, removed when the
// scope ends.
class CTemporaryXFile {
 public:
  // The message lives in a thread_local string, so the thrown pointer stays valid after the
  // constructor unwinds. The descriptor is closed at once because only the path is passed on.
  CTemporaryXFile() {
    const int descriptor = CreatePrivateTemporaryFile("3ds_export", ".x", &m_path);
    if (descriptor < 0) {
      static thread_local CString reason;
      reason.Format("\nError: No temporary file can be made for the meshes' conversion: %s",
                    SystemErrorText(errno).c_str());
      throw static_cast<const char*>(reason);
    }
    ::close(descriptor);
  }
  // The file is also removed when an exception leaves the try block in Export3dObjectIn3dsFile.
  ~CTemporaryXFile() { std::remove(m_path.c_str()); }
  CTemporaryXFile(const CTemporaryXFile&) = delete;
  CTemporaryXFile& operator=(const CTemporaryXFile&) = delete;
  char* Path() { return m_path.data(); }

 private:
  std::string m_path;
};

}  // namespace

// The match ignores case, so "a.3DS" matches, and a name shorter than four characters never does.
bool Is3dsName(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 4 && strcasecmp(path + length - 4, ".3ds") == 0;
}

bool LoadsAs3ds(const char* path) {
  // A regular file only: opening a pipe would wait for a writer, and the
  // .x loader refuses what is not a regular file with its reason.
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  struct stat status {};
  char start[4] = {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  const ssize_t got = regular ? ::read(descriptor, start, sizeof start) : 0;
  ::close(descriptor);
  if (!regular) return false;
  // A regular file starting with the bytes 0x4D 0x4D loads as .3ds whatever its name.
  if (got >= 2 && start[0] == 0x4D && start[1] == 0x4D) return true;
  // Otherwise, the .3ds name decides, except that a file starting with the X-file header "xof "
  // goes to the .x loader.
  return Is3dsName(path) && !(got == 4 && std::memcmp(start, "xof ", 4) == 0);
}

bool CBatchDocument::Insert3dsFileObjects(char* fileName, char* pathName, char* folder, CCameraFrame*,
                                          CDXThread* thread) {
  CFrame* frame = NewFileFrame(fileName);
  if (!frame) return false;
  m_fileFolder = folder;
  const bool loaded = Import3dsFile(pathName, folder, frame, thread);
  // The failure text is taken before FinishImport, which receives the outcome either way.
  if (!loaded) m_failureText = Get3dsFailureText();
  return FinishImport(frame, loaded);
}

bool CBatchDocument::Export3dObjectIn3dsFile(CFrame* frame, char* pathName, CDXThread* thread) {
  // Both texts are cleared so that nothing from an earlier export survives.
  m_failureText.Empty();
  m_leftOutText.Empty();
  if (!HoldsXFileMeshes(frame)) {
    if (SaveFrameIn3dsFile(frame, pathName, thread)) {
      m_leftOutText = Get3dsLeftOutText();
      return true;
    }
    m_failureText = Get3dsFailureText();
    return false;
  }
  // X-file meshes become Direct3D meshes through a .x file of their own.
  static constexpr char kConversion[] = "Error: The meshes could not be made ready for the .3ds file: ";
  CFrame* converted = nullptr;
  bool saved = false;
  // The option is restored right after reading and again after the handlers, so no exception
  // leaves it forced to 1.
  const BYTE loadDXMeshes = g_appOptions.bLoadDXMeshes;
  try {
    CTemporaryXFile temporary;
    CXFile file;
    if (!file.SaveXFrame2(frame, temporary.Path(), DXFILEFORMAT_BINARY, true, nullptr))
      throw kConversion + CString("the .x file that they go through could not be written: ") + file.GetFailureText();
    converted = NewFileFrame(frame->GetName());
    if (!converted) throw m_failureText;
    // This makes the reader build Direct3D meshes, which the .3ds saver receives from the
    // converted frame.
    g_appOptions.bLoadDXMeshes = 1;
    CXFile reader;
    const bool loaded = reader.LoadXfile(temporary.Path(), converted, GetWorld(), m_fileFolder.GetBuffer(0), nullptr);
    g_appOptions.bLoadDXMeshes = loadDXMeshes;
    if (!loaded)
      throw kConversion + CString("the .x file that they go through could not be read back: ") +
          reader.GetFailureText();
    saved = SaveFrameIn3dsFile(converted, pathName, thread);
    if (saved)
      m_leftOutText = Get3dsLeftOutText();
    else
      m_failureText = Get3dsFailureText();
  } catch (const char* message) {
    // A message that begins with a line feed, such as the temporary file's own message, is stored
    // without it.
    m_failureText = message + (message[0] == '\n');
  } catch (const CString& message) {
    m_failureText = message;
  }
  g_appOptions.bLoadDXMeshes = loadDXMeshes;
  // The converted frame is removed from the world whether the save succeeded or not.
  if (converted) GetWorld().DeleteWorldRenderFrame(converted, false);
  return saved;
}
