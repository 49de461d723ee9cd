// The failure convention of the scene objects: a failing step throws a
// message text; the operation that owns the step catches it (with memory
// exhaustion and framework exceptions), traces it and reports false.
#pragma once

#include <afx.h>
#include <tracelog.h>

#include <new>

// With reason, the caught text (without its leading line break) is kept
// there for the user.
template <class Body>
bool GuardedCall(Body&& body, CString* reason = nullptr) {
  const char* caught = nullptr;
  try {
    body();
    return true;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    caught = message;
  } catch (const std::bad_alloc&) {
    caught = "\nError: Out of memory.";
    DEBUG_TRACE("%s", caught);
  } catch (CException* e) {
    DEBUG_TRACE("\nCException() raised.");
    char text[255] = "";
    e->GetErrorMessage(text, sizeof(text));
    e->Delete();
    if (reason) *reason = text;
    return false;
  }
  if (reason) *reason = caught + (caught[0] == '\n');
  return false;
}

