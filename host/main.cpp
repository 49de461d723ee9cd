// vorever: the host program. With --batch it works without a window;
// otherwise it opens the main window.
#include <appfiles.h>
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "batchmode.h"
#include "windowmode.h"

int main(int argc, char** argv) {
  // Loading a large mesh makes and frees arrays of tens of megabytes, pass
  // after pass. From 128 KiB up the C library maps each from the system
  // afresh and gives it back when freed, and filling fresh memory costs a
  // page fault every 4 KiB: most of the time of a large import. Arrays up to
  // this size come from the heap instead, where freed ones are filled again
  // without faults.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  // A file-size limit (ulimit -f) makes a write fail with its error, which
  // the save reports, instead of ending the program half-way through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ended from outside (kill, Ctrl+C, a closed terminal), the program takes
  // its temporary files with it.
  RemovePrivateTemporaryFolderOnSignals();
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintBatchUsage(stdout);
    return 0;
  }
  if (argc < 2 || std::strcmp(argv[1], "--batch") != 0) {
    SWindowOptions options;
    if (!ParseWindowArguments(argc, argv, options, stderr)) return 2;
    return RunWindow(argc, argv, options);
  }
  SBatchOptions options;
  CString error;
  if (!ParseBatchArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "vorever: %s\n\n", static_cast<LPCSTR>(error));
    PrintBatchUsage(stderr);
    return 2;
  }
  return RunBatch(options, stdout, stderr);
}
