/*
 * Converts a .3ds file by importing it into a new root frame and writing that frame as a text .x
 * file into a freshly made temporary file; every failure removes that file and builds a failure
 * text. Convert3DSFile wraps Convert and stores the outcome in a per-thread slot tagged with the
 * converter's serial, so GetFailureText answers only the same thread and converter.
 */
#include "converter3ds.h"

#include <appfiles.h>
#include <d3dx8.h>
#include <frame.h>
#include <scene3ds.h>
#include <xfile.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Each converter draws its serial from here; relaxed order suffices because only uniqueness
// matters.
std::atomic<unsigned long long> g_convertersMade{0};

// The failure text of the last conversion on this thread, and the converter
// that made it.
struct SThreadFailure {
  // Serials start at 1, so 0 matches no converter and an unused thread reports empty.
  unsigned long long converter = 0;
  CString text;
};
thread_local SThreadFailure t_failure;

}  // namespace

// fetch_add returns the previous count, so the first converter gets serial 1.
C3DSFileConverter::C3DSFileConverter() : m_serial(g_convertersMade.fetch_add(1, std::memory_order_relaxed) + 1) {}

CString C3DSFileConverter::GetFailureText() const {
  return t_failure.converter == m_serial ? t_failure.text : CString();
}

bool C3DSFileConverter::Convert3DSFile(char* fileName, char* pathName, char* folder, CString& xPath,
                                       CDXThread* thread) {
  CString failure;
  const bool converted = Convert(fileName, pathName, folder, xPath, thread, failure);
  // Written on success too, where failure stays empty, so a success clears this thread's earlier
  // text.
  t_failure.converter = m_serial;
  t_failure.text = failure;
  return converted;
}

bool C3DSFileConverter::Convert(char* fileName, char* pathName, char* folder, CString& xPath, CDXThread* thread,
                                CString& failure) {
  xPath.Empty();
  if (pathName == nullptr) {
    failure = "No .3ds file to convert.";
    return false;
  }
  std::error_code error;
  const std::filesystem::path source(pathName);
  // "ship.3ds" as fileName gives "ship"; a null or empty fileName falls back to the stem of
  // pathName.
  std::string stem = fileName != nullptr && *fileName != '\0' ? std::filesystem::path(fileName).stem().string()
                                                                : source.stem().string();
  // In the program's own folder, made there exclusively: no file of another
  // user takes its place.
  std::string targetText;
  const int descriptor = CreatePrivateTemporaryFile(stem.c_str(), ".x", &targetText);
  if (descriptor < 0) {
    failure.Format("No temporary file to write the converted file in: %s", SystemErrorText(errno).c_str());
    return false;
  }
  ::close(descriptor);
  const std::filesystem::path target(targetText);

  auto root = std::make_unique<CFrame>();
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  try {
    root->Initialize(&identity, const_cast<char*>("Converted3ds"), CFrame::ePlainFrame, false);
    if (!Import3dsFile(pathName, folder, root.get(), thread)) {
      failure.Format("The file \"%s\" could not be read as a 3D Studio file: %s", pathName, Get3dsFailureText());
      // The error_code overload does not throw, so a failed removal cannot hide the failure text.
      std::filesystem::remove(target, error);
      return false;
    }
    CXFile file;
    if (!file.SaveXFrame2(root.get(), targetText.data(), DXFILEFORMAT_TEXT, true, thread)) {
      failure.Format("The file \"%s\" could not be converted: the .x file it becomes could not be written: %s",
                       pathName, static_cast<LPCSTR>(file.GetFailureText()));
      std::filesystem::remove(target, error);
      return false;
    }
  } catch (const char* message) {
    failure.Format("The file \"%s\" could not be converted: %s", pathName, message);
    std::filesystem::remove(target, error);
    return false;
  }
  // xPath is set only here, after the file was written.
  xPath = targetText.c_str();
  return true;
}
