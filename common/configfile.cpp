#include "configfile.h"

#include <afx.h>
#include <appoptions.h>

#include <fcntl.h>
#include <replacement.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "appfiles.h"
#include "tracelog.h"

namespace {

constexpr UINT kRecordSize = sizeof(CONFIGFILE);

// The up-down controls of the option forms go from 0 to their top.
constexpr float kSpinTop = 32767.0f;

// Writes the whole record to a new file beside the settings file, then puts
// it in the file's place; false with errno set when it cannot.
bool WriteWholeRecord(const CONFIGFILE& cf, const std::string& path) {
  std::string temporary;
  const int descriptor = win32::CreateReplacementFile(path, &temporary);
  if (descriptor < 0) return false;
  // Keeps the file's lock past the close, until the file is renamed or
  // removed: other writers then know that it is being written.
  const int lock = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  int error = lock < 0 ? errno : 0;
  const auto* bytes = reinterpret_cast<const char*>(&cf);
  size_t done = 0;
  while (!error && done < kRecordSize) {
    const ssize_t put = ::write(descriptor, bytes + done, kRecordSize - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (::close(descriptor) != 0 && !error) error = errno;
  if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) ::unlink(temporary.c_str());
  if (lock >= 0) ::close(lock);
  errno = error;
  return !error;
}

// Whether status, that of the settings file (through a link), is no regular
// file: then it is told once, as a file that is not read and not written,
// and left as it is.
bool RefusedAsSettingsFile(const std::string& path, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return false;
  CString text;
  if (S_ISDIR(status.st_mode))
    text.Format("%s is a folder, not a settings file.", path.c_str());
  else
    text.Format("%s is not a regular file (a device, a pipe or a socket), not a settings file.", path.c_str());
  text += " The built-in settings are used, and it is left as it is.";
  ReportFileOnce(path.c_str(), text, "Reading the settings");
  return true;
}

// Whether the settings file is there and no regular file (told once).
bool IsRefusedSettingsFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && RefusedAsSettingsFile(path, status);
}

// Whether status, that of the settings file (through a link), is that of a
// file its owner made read-only: its mode grants the owner no writing,
// whoever runs the program (the superuser could write it all the same).
bool IsReadOnlySettingsFile(const struct stat& status) {
  return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Reads the first size bytes of the settings file at path into buffer: the
// count read, or -1 when the file is refused or cannot be opened. Only a
// regular file is read: a pipe or a device could keep the reader waiting
// without end. Opened without waiting (a pipe would wait for a writer), and
// looked at again once open, in case it changed meanwhile.
ssize_t ReadSettingsBytes(const std::string& path, char* buffer, size_t size) {
  if (IsRefusedSettingsFile(path)) return -1;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    DEBUG_TRACE("\nError: Can't open file %s, error = %u \n", path.c_str(), static_cast<unsigned>(errno));
    return -1;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || RefusedAsSettingsFile(path, status)) {
    ::close(descriptor);
    return -1;
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t read = ::read(descriptor, buffer + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<size_t>(read);
  }
  ::close(descriptor);
  return static_cast<ssize_t>(got);
}

// Writes cf as the whole file; a failure is told once, under caption.
bool WriteConfigFile(const CONFIGFILE& cf, const char* caption) {
  const std::string path = ToNativePath(GetConfigFilePath());
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    // A folder, a pipe or a device in the file's place is never replaced.
    if (RefusedAsSettingsFile(path, status)) {
      errno = EINVAL;
      return false;
    }
    // Nor is a file that its owner made read-only, though the file is
    // replaced by a rename, which its mode does not forbid.
    if (IsReadOnlySettingsFile(status)) {
      ReportUnwritableFile(path.c_str(), EACCES, caption, "The settings are not kept.");
      errno = EACCES;
      return false;
    }
  }
  if (MakeUserFolder(GetSettingsDirectory()) && WriteWholeRecord(cf, path)) return true;
  ReportUnwritableFile(path.c_str(), errno, caption, "The settings are not kept.");
  return false;
}

// Copies the string at src, read up to its first zero or srcSize bytes,
// into a fixed array, cut to fit and always terminated; the rest of the array
// is zeroed.
template <size_t N>
void CopyTerminated(char (&dst)[N], const char* src, size_t srcSize) {
  const size_t length = strnlen(src, std::min(srcSize, N - 1));
  std::memcpy(dst, src, length);
  std::memset(dst + length, 0, N - length);
}

// The program-wide fields, from either record into the other.
template <class To, class From>
void CopyProgramWideOptions(To& to, const From& from) {
  to.dwXFileFormat = from.dwXFileFormat;
  to.bSaveTemplates = from.bSaveTemplates;
  to.dw3dsLoadingMethod = from.dw3dsLoadingMethod;
  to.fConvAlphaAdd = from.fConvAlphaAdd;
  to.bConvSingleMesh = from.bConvSingleMesh;
  to.fConvAlphaUnder = from.fConvAlphaUnder;
  to.bConvNoFrameTransform = from.bConvNoFrameTransform;
  to.bConvFlattenHierarchy = from.bConvFlattenHierarchy;
  to.bConvNoTexture = from.bConvNoTexture;
  to.bConvReverseWinding = from.bConvReverseWinding;
  to.fConvScaling = from.fConvScaling;
  CopyTerminated(to.szConvTextureExt, from.szConvTextureExt, sizeof(from.szConvTextureExt));
  to.bConvLightwave = from.bConvLightwave;
  to.dwConvVerbose = from.dwConvVerbose;
  to.bConvWrapTopFrame = from.bConvWrapTopFrame;
  to.bReverse3dsWinding = from.bReverse3dsWinding;
  CopyTerminated(to.szImportFolder, from.szImportFolder, sizeof(from.szImportFolder));
}

// The numbers of the record: each with its range and the name that the
// option forms and dialogs show it by. Every float of the record is here.
const struct SNumberSetting {
  float CONFIGFILE::*field;
  SSettingRange range;
  const char* name;
} kNumberSettings[] = {
    {&CONFIGFILE::fReductionPercent, {0.0f, 100.0f}, "Maximum % of triangles to remove"},
    {&CONFIGFILE::fMaxNormalAngle, {0.0f, kSpinTop}, "Maximum triangle delta normal angle °"},
    {&CONFIGFILE::fMaxAreaChangePercent, {0.0f, kSpinTop}, "Maximum triangles delta area %"},
    {&CONFIGFILE::fFaceAreaFactor, {0.0f, kSpinTop}, "At most x times bigger than average"},
    // The slider of the reduction methods form.
    {&CONFIGFILE::fPMeshPercent, {0.0f, 100.0f}, "Desired % of triangles/vertices displayed"},
    {&CONFIGFILE::fWeightBoundary, {0.0f, kSpinTop}, "Boundary weight"},
    {&CONFIGFILE::fWeightDiffuse, {0.0f, kSpinTop}, "Diffuse weight"},
    {&CONFIGFILE::fWeightNormal, {0.0f, kSpinTop}, "Normal weight"},
    {&CONFIGFILE::fWeightPosition, {0.0f, kSpinTop}, "Position weight"},
    {&CONFIGFILE::fWeightSpecular, {0.0f, kSpinTop}, "Specular weight"},
    {&CONFIGFILE::fWeightTexture, {0.0f, kSpinTop}, "Texture weight"},
    // Free text fields of the 3DS loading options, read as numbers.
    {&CONFIGFILE::fConvAlphaAdd, {-FLT_MAX, FLT_MAX}, "conv3ds alpha to add"},
    {&CONFIGFILE::fConvAlphaUnder, {-FLT_MAX, FLT_MAX}, "conv3ds alpha limit"},
    {&CONFIGFILE::fConvScaling, {-FLT_MAX, FLT_MAX}, "conv3ds scaling"},
    {&CONFIGFILE::fAreaTolerancePercent, {0.0f, kSpinTop}, "Max delta surface area %"},
    {&CONFIGFILE::fVolumeTolerancePercent, {0.0f, kSpinTop}, "Max delta bounding box %"},
};

// The colours of the record, with the range of each component: the colour
// dialog and the lights form's up-downs give 0 to 1.
const struct SColorSetting {
  D3DCOLORVALUE CONFIGFILE::*field;
  SSettingRange range;
  const char* name;
} kColorSettings[] = {
    {&CONFIGFILE::cvBackground, {0.0f, 1.0f}, "Background color"},
    {&CONFIGFILE::cvLightsDiffuse, {0.0f, 1.0f}, "Light diffuse color"},
    {&CONFIGFILE::cvLightsSpecular, {0.0f, 1.0f}, "Light specular color"},
    {&CONFIGFILE::cvAmbient, {0.0f, 1.0f}, "Light ambient color"},
    {&CONFIGFILE::cvActiveEdges, {0.0f, 1.0f}, "active edges color"},
    {&CONFIGFILE::cvActiveVertices, {0.0f, 1.0f}, "active vertices color"},
    {&CONFIGFILE::cvRemovedVertices, {0.0f, 1.0f}, "removed vertices color"},
    {&CONFIGFILE::cvCreatedTriangles, {0.0f, 1.0f}, "new triangles color"},
    {&CONFIGFILE::cvSelectedPMesh, {0.0f, 1.0f}, "selected progressive mesh color"},
};

// Replaces each value of cf that is no finite number, or lies outside what
// the control that sets it allows, with its default; returns the names of
// those replaced, as the option forms and dialogs show them, joined.
std::string ReplaceUnusableValues(CONFIGFILE& cf) {
  CONFIGFILE defaults;
  std::memset(&defaults, 0, sizeof defaults);
  SetDefaultConfigData(defaults);
  std::string replaced;
  const auto replace = [&]<class Field>(Field CONFIGFILE::*field, const char* name) {
    cf.*field = defaults.*field;
    replaced += replaced.empty() ? "\"" : ", \"";
    replaced += name;
    replaced += '"';
  };
  for (const SNumberSetting& number : kNumberSettings)
    if (!number.range.Holds(cf.*number.field)) replace(number.field, number.name);
  for (const SColorSetting& color : kColorSettings) {
    const D3DCOLORVALUE& value = cf.*color.field;
    const bool usable = std::all_of(&value.r, &value.r + 4, [&](float c) { return color.range.Holds(c); });
    if (!usable) replace(color.field, color.name);
  }
  // Radio buttons: one of their few values.
  const struct {
    DWORD CONFIGFILE::*field;
    DWORD highest;
    const char* name;
  } choices[] = {
      {&CONFIGFILE::dwShadeMode, 1, "Shading"},
      {&CONFIGFILE::dwFillMode, 1, "Filling"},
      {&CONFIGFILE::dwXFileFormat, 3, "X file format"},
      {&CONFIGFILE::dwConvVerbose, 3, "conv3ds verbose level"},
  };
  for (const auto& choice : choices)
    if (cf.*choice.field > choice.highest) replace(choice.field, choice.name);
  return replaced;
}

}  // namespace

SSettingRange GetSettingRange(float CONFIGFILE::*field) {
  for (const SNumberSetting& number : kNumberSettings)
    if (number.field == field) return number.range;
  return {-FLT_MAX, FLT_MAX};
}

SSettingRange GetSettingRange(D3DCOLORVALUE CONFIGFILE::*field) {
  for (const SColorSetting& color : kColorSettings)
    if (color.field == field) return color.range;
  return {-FLT_MAX, FLT_MAX};
}

CString GetConfigFilePath() {
  CString path;
  path.Format("%s/%s", static_cast<const char*>(GetSettingsDirectory()), "Config.dat");
  return path;
}

void SetDefaultConfigData(CONFIGFILE& cf) {
  cf.cvBackground = {0.8f, 0.4f, 0.0f, 1.0f};
  cf.cvLightsDiffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  cf.cvLightsSpecular = {1.0f, 0.0f, 0.0f, 1.0f};
  cf.cvAmbient = {0.75f, 0.75f, 0.75f, 1.0f};
  cf.bLightFromBack = 0;
  cf.bLightFromBottom = 0;
  cf.bLightFromFront = 0;
  cf.bLightFromLeft = 0;
  cf.bLightFromRight = 1;
  cf.bLightFromTop = 0;
  cf.bAmbientOn = 0;
  cf.bDiffuseForAmbientColor = 1;
  cf.fReductionPercent = 100.0f;
  cf.bAllowMidpoint = 0;
  cf.fMaxNormalAngle = 6.0f;
  cf.fMaxAreaChangePercent = 3.0f;
  cf.fFaceAreaFactor = 10.0f;
  cf.dwShadeMode = 0;
  cf.dwFillMode = 0;
  cf.bShowActiveEdges = 0;
  cf.bShowActiveVertices = 0;
  cf.bShowRemovedVertices = 0;
  cf.bColorCreatedTriangles = 0;
  cf.cvActiveEdges = {0.0f, 0.0f, 0.0f, 1.0f};
  cf.cvActiveVertices = {1.0f, 0.0f, 0.0f, 1.0f};
  cf.cvRemovedVertices = {1.0f, 1.0f, 1.0f, 1.0f};
  cf.cvCreatedTriangles = {0.0f, 0.0f, 0.0f, 1.0f};
  cf.dwReductionMethod = 0;
  cf.fPMeshPercent = 50.0f;
  cf.dwPMeshByVertices = 0;
  cf.fWeightBoundary = 1.0f;
  cf.fWeightDiffuse = 0.0f;
  cf.fWeightNormal = 1.0f;
  cf.fWeightPosition = 1.0f;
  cf.fWeightSpecular = 0.0f;
  cf.fWeightTexture = 0.0f;
  cf.dwXFileFormat = 2;
  cf.bSaveTemplates = 0;
  cf.dw3dsLoadingMethod = 0;
  cf.fConvAlphaAdd = 0.0f;
  cf.bConvSingleMesh = 0;
  cf.fConvAlphaUnder = 0.0f;
  cf.bConvNoFrameTransform = 0;
  cf.bConvFlattenHierarchy = 0;
  cf.bConvNoTexture = 0;
  cf.bConvReverseWinding = 0;
  cf.fConvScaling = 1.0f;
  std::memset(cf.szConvTextureExt, 0, sizeof(cf.szConvTextureExt));
  cf.bConvLightwave = 0;
  cf.dwConvVerbose = 1;
  cf.bConvWrapTopFrame = 0;
  cf.bReverse3dsWinding = 0;
  cf.bAreaCheck = 0;
  cf.fAreaTolerancePercent = 5.0f;
  cf.bVolumeCheck = 0;
  cf.fVolumeTolerancePercent = 5.0f;
  std::memset(cf.szImportFolder, 0, sizeof(cf.szImportFolder));
  cf.cvSelectedPMesh = {0.0f, 1.0f, 0.0f, 1.0f};
}

bool ReadConfigFile(CONFIGFILE& cf) {
  std::memset(&cf, 0, kRecordSize);
  const std::string path = ToNativePath(GetConfigFilePath());
  const ssize_t got = ReadSettingsBytes(path, reinterpret_cast<char*>(&cf), kRecordSize);
  if (got < 0) return false;
  // Whatever the file holds, the text fields stay zero-terminated strings.
  cf.szConvTextureExt[sizeof(cf.szConvTextureExt) - 1] = '\0';
  cf.szImportFolder[sizeof(cf.szImportFolder) - 1] = '\0';
  if (got != static_cast<ssize_t>(kRecordSize)) return false;
  // and the numbers are numbers that their controls could have set.
  const std::string replaced = ReplaceUnusableValues(cf);
  if (!replaced.empty()) {
    CString text;
    text.Format(
        "%s holds settings that are no numbers, or numbers out of their range: %s. Their built-in values "
        "are used instead.",
        path.c_str(), replaced.c_str());
    if (ConfigFileIsReadOnly()) text += " The file is read-only: they are not kept, and it is left as it is.";
    // Told once, whatever else is told of the file.
    ReportFileOnce((path + " (its values)").c_str(), text, "Reading the settings");
  }
  return true;
}

bool ConfigFileHolds(const CONFIGFILE& cf) {
  // One byte more than the record tells a longer file.
  char bytes[kRecordSize + 1];
  const ssize_t got = ReadSettingsBytes(ToNativePath(GetConfigFilePath()), bytes, sizeof bytes);
  return got == static_cast<ssize_t>(kRecordSize) && std::memcmp(bytes, &cf, kRecordSize) == 0;
}

bool ConfigFileIsReadOnly() {
  struct stat status {};
  return ::stat(ToNativePath(GetConfigFilePath()).c_str(), &status) == 0 && IsReadOnlySettingsFile(status);
}

bool CreateDefaultConfigFile(CONFIGFILE& cf) {
  SetDefaultConfigData(cf);
  return WriteConfigFile(cf, "Creating the default config file");
}

bool SaveConfigFile(CONFIGFILE& cf) { return WriteConfigFile(cf, "Creating a new document"); }

bool GetConfigData(CONFIGFILE& cf) {
  try {
    if (ReadConfigFile(cf)) {
      // Written back only when the file is not the record as it was taken,
      // and not read-only: the record then serves as it was taken.
      if (!ConfigFileHolds(cf) && !ConfigFileIsReadOnly() && !SaveConfigFile(cf))
        throw "\nCannot save the config file.";
    } else if (!CreateDefaultConfigFile(cf)) {
      throw "\nCannot create the config file.";
    }
    return true;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
}

void SetAppOptions(CONFIGFILE& cf) {
  CopyProgramWideOptions(g_appOptions, cf);
  if (g_appOptions.szImportFolder[0] == '\0') {
    try {
      const CString samples = GetDefaultImportDirectory();
      CopyTerminated(g_appOptions.szImportFolder, samples, SIZE_MAX);
    } catch (const char* message) {
      DEBUG_TRACE("%s", message);  // no samples folder: the import folder stays empty
    }
  }
}

bool SaveAppOptions() {
  try {
    CONFIGFILE cf;
    if (!GetConfigData(cf)) throw "\nGetConfigData() failed.";
    CopyProgramWideOptions(cf, g_appOptions);
    if (!SaveConfigFile(cf)) throw "\nSaveConfigFile() failed.";
    return true;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
}
