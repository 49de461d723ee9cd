/*
 * Keeps the process-wide error stack in tdsGlobalState: kTdsErrorStackSize slots ended by the
 * first entry with code 0, plus one overflow entry behind them. tdsPushError fills the first free
 * slot and clears the entry after it. Once the slots are full, the first extra code goes to the
 * overflow entry, and any later one turns that entry into N_ERRORS. Texts are taken from kTexts by
 * code, and tdsDumpErrors prints the slots newest first.
 */
#include "tdserrors.h"

#include "tdsstate.h"

namespace {

// Indexed by code, so the order must follow the enum from 0 to 19. Codes 20 and 21 have no entry
// and get the unknown text.
const char* const kTexts[] = {
    "NO_TOOLKIT_ERRORS: No errors are pending",
    "ERR_NO_MEM: Not enough memory to complete operation",
    "ERR_INVALID_ARG: The argument passed to the function is invalid.  Usually caused by a NULL pointer or an "
    "out of range numeric argument.",
    "ERR_INVALID_DATA: The structure passed as an argument to the function has invalid or out of range data in "
    "its fields.",
    "ERR_INVALID_CHUNK: An invalid chunk structure was encountered while reading the database. Usually caused by "
    "a corrupt database or file",
    "ERR_INVALID_DATABASE: The database passed as an argument has not be created yet.",
    "ERR_WRONG_DATABASE: The database passed as an argument is the wrong kind of database for this function.",
    "ERR_UNFOUND_CHUNK: The database is missing important file chunks needed to fill out the requested "
    "structure.  Usually caused by a corrupt database or file",
    "ERR_WRONG_OBJECT: The name passed to the functions exists, but is not the type of object asked for.  For "
    "example, asking for a mesh object with the function that gets a camera by name.",
    "ERR_NO_SUCH_FILE: The filename passed as an argument for reading does not exist",
    "ERR_INIT_FAILED: Failed to initialize structure passed as an argument",
    "ERR_OPENING_FILE: Could not open requested file",
    "ERR_CLOSING_FILE: Could not close requested file",
    "ERR_READING_FILE: Error occured while reading file",
    "ERR_CREATING_DATABASE: Error occured while creating database",
    "ERR_READING_DATABASE: Error occured while reading database",
    "ERR_WRITING_DATABASE: Error occured while writing database",
    "ERR_WRITING_FILE: Error occured while writing file",
    "ERR_STRING_TOO_LONG: String encountered in file, structure, or as an argument was longer than expected.  "
    "Possibly caused by an uninitialed pointer, corrupt file or database",
    "ERR_TOO_MANY_FILES: The toolkit has reached its maximum open file limit of 252 files.",
};
const char* const kOverflowText = "N_ERRORS: More errors were reported then could be recorded.";
const char* const kUnknownText = "Unknown error code was encountered";

}  // namespace

// For example, 13 gives the ERR_READING_FILE text, 22 the overflow text, and -1 or 21 the unknown
// text.
const char* tdsErrorText(int code) {
  if (code >= 0 && code < static_cast<int>(std::size(kTexts))) return kTexts[code];
  if (code == N_ERRORS) return kOverflowText;
  return kUnknownText;
}

void tdsPushError(int code) {
  // A 0 in a slot would end the stack, so code 0 is never pushed.
  if (code == NO_TOOLKIT_ERRORS) return;
  tdsState& state = tdsGlobalState();
  state.errorPending = true;
  auto& stack = state.errors;
  for (int i = 0; i < kTdsErrorStackSize; ++i) {
    if (stack[i].code != 0) continue;
    stack[i] = {code, tdsErrorText(code)};
    // The entry behind the last one is the overflow entry, which a full
    // stack frees as well.
    stack[i + 1] = {0, nullptr};
    return;
  }
  // With all 19 slots full, a 20th code lands here, and a 21st overwrites it with N_ERRORS.
  tdsErrorEntry& overflow = stack[kTdsErrorStackSize];
  if (overflow.code == 0)
    overflow = {code, tdsErrorText(code)};
  else
    overflow = {N_ERRORS, tdsErrorText(N_ERRORS)};
}

void tdsPushSystemError(int code, int systemError) {
  tdsPushError(code);
  // A zero errno does not wipe an earlier reason.
  if (systemError != 0) tdsGlobalState().systemError = systemError;
}

int tdsSystemError() { return tdsGlobalState().systemError; }

void tdsClearErrors() {
  tdsState& state = tdsGlobalState();
  state.errorPending = false;
  state.systemError = 0;
  for (int i = 0; i < kTdsErrorStackSize; ++i) state.errors[i] = {0, nullptr};
}

void tdsDumpErrors(std::FILE* out) {
  if (!out) return;
  const auto& stack = tdsGlobalState().errors;
  int taken = 0;
  while (taken < kTdsErrorStackSize && stack[taken].code != 0) ++taken;
  for (int i = taken - 1; i >= 0; --i) std::fprintf(out, "%s\n", stack[i].text);
}

const tdsErrorEntry* tdsErrorList() { return tdsGlobalState().errors.data(); }
const tdsErrorEntry* tdsErrorOverflow() { return &tdsGlobalState().errors[kTdsErrorStackSize]; }

bool tdsErrorPending() { return tdsGlobalState().errorPending; }
bool tdsIgnoreErrors() { return tdsGlobalState().ignoreErrors; }
void tdsSetIgnoreErrors(bool ignore) { tdsGlobalState().ignoreErrors = ignore; }
