// The program's trace log pointed at a file of the test's own for as long as
// the holder lives; then the program's own log is opened again.
#pragma once

#include <afxfile.h>
#include <appoptions.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

class CTraceLogFile {
 public:
  explicit CTraceLogFile(std::string path) : m_path(std::move(path)) { Restart(); }
  ~CTraceLogFile() {
    g_appOptions.traceLog.Close();
    g_appOptions.traceLog.Open(GetTraceLogPath(),
                               CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText);
    g_appOptions.traceLog.SeekToEnd();
  }
  CTraceLogFile(const CTraceLogFile&) = delete;
  CTraceLogFile& operator=(const CTraceLogFile&) = delete;

  // Empties the file, which the log then writes from its start; false when
  // it cannot be opened.
  bool Restart() {
    g_appOptions.traceLog.Close();
    return g_appOptions.traceLog.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  }
  // What the file holds now: each line is flushed as it is written.
  std::string Written() const {
    std::ifstream in(m_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string m_path;
};
