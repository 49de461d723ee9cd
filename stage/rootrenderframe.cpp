#include "rootrenderframe.h"

#include <failureguard.h>
#include <qorcommon.h>

bool CRootRenderFrame::Initialize(CXFileDataList* world, D3DXMATRIX* transform, char* name, bool tryLock) {
  CString made(name ? name : "RootRenderFrame");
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
