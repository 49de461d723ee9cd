// C3DSFileConverter: turns a .3ds file into a .x file that the X-file loader
// then reads, through the program's own 3DS import and X-file writer.
#pragma once

#include <afx.h>
#include <windows.h>

class CDXThread;

// One converter serves every document: the main frame holds it, and the
// import jobs of several documents convert with it at the same time. It
// keeps nothing of a conversion but its failure text, kept per thread.
class C3DSFileConverter {
 public:
  C3DSFileConverter();
  C3DSFileConverter(const C3DSFileConverter&) = delete;
  C3DSFileConverter& operator=(const C3DSFileConverter&) = delete;

  // Converts the .3ds file at pathName (fileName its name, folder where its
  // textures are) into a new text .x file in the temporary folder, whose path
  // goes to xPath; the caller removes that file. False when the file cannot
  // be read or the .x file cannot be written; GetFailureText says why.
  bool Convert3DSFile(char* fileName, char* pathName, char* folder, CString& xPath, CDXThread* thread);
  // Why the calling thread's last conversion with this converter failed;
  // empty after a conversion that succeeded, or before any. A conversion
  // on another thread, another document's job, never changes it.
  CString GetFailureText() const;

 private:
  bool Convert(char* fileName, char* pathName, char* folder, CString& xPath, CDXThread* thread, CString& failure);

  // Tells this converter's failure texts from those of one made later at
  // the same address.
  const unsigned long long m_serial;
};
