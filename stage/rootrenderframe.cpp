/*
 * Root of a world's render-frame hierarchy, holding a pointer to its world list. Initialize names
 * the frame, initialises the base frame as eRootRenderFrame under a guard, and stores the world
 * only when that succeeds. DestroyContent frees the base content and then forgets the world.
 */
#include "rootrenderframe.h"

#include <failureguard.h>
#include <qorcommon.h>

CRootRenderFrame::CRootRenderFrame() { ClearContent(); }

CRootRenderFrame::~CRootRenderFrame() {
  BeginTeardown();
  DestroyContent();
}

void CRootRenderFrame::ClearContent() {
  m_world = nullptr;
  CFrame::ClearContent();
}

bool CRootRenderFrame::DestroyContent() {
  CFrame::DestroyContent(false);
  ClearContent();
  return true;
}

bool CRootRenderFrame::Initialize(CXFileDataList* world, D3DXMATRIX* transform, char* name, bool tryLock) {
  CString made(name ? name : "RootRenderFrame");
  // A generated unique name replaces the default only when no name is passed.
  if (!name) SetUniqueName(made);
  // Its own message and the framework's exceptions alike give false.
  const bool initialized = GuardedCall([&] {
    if (FAILED(CFrame::Initialize(transform, const_cast<char*>(static_cast<const char*>(made)), eRootRenderFrame,
                                  tryLock)))
      throw "\nError: CFrame::Initialize() failed.";
  });
  if (!initialized) return false;
  m_world = world;
  return true;
}
