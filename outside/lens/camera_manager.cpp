#include "camera_manager.h"

#include <cameraframe.h>
#include <d3dx8.h>
#include <frame.h>
#include <qorcommon.h>
#include <tracelog.h>
#include <xfiledatalist.h>

#include <algorithm>

namespace {

// The default view: from the front, a little above, at the origin.
constexpr float kMaxSpeed = 10.0f;
constexpr float kAcceleration = 20.0f;
constexpr float kMaxAngularSpeed = 1.5f;
constexpr float kAngularAcceleration = 3.0f;
constexpr float kNearPlaneDivisor = 1000.0f;

}  // namespace

CCameraManager::~CCameraManager() { DestroyContent(true, true); }

bool CCameraManager::Initialize(CDXDoc* document, CXFileDataList* world, CInUse inUse) {
  m_pDocument = document;
  m_pWorld = world;
  m_inUse = std::move(inUse);
  return true;
}

bool CCameraManager::DestroyContent(bool tryLock, bool wait) {
  while (!m_cameras.empty()) {
    CCameraFrame* camera = m_cameras.back();
    if (std::find(m_releasing.begin(), m_releasing.end(), camera) == m_releasing.end()) ReleaseCamera(camera, tryLock);
    if (m_cameras.empty() || m_cameras.back() != camera) continue;
    // Kept back: the world frees it with the rest when it goes; else it
    // stays pending for the next try.
    if (!wait) return false;
    Forget(camera);
  }
  return true;
}

bool CCameraManager::CreateDefaultCamera(CCameraFrame*& camera, HWND window, bool tryLock) {
  camera = nullptr;
  if (m_pWorld == nullptr || m_pWorld->GetWorldContentFrame() == nullptr || window == nullptr) return false;
  D3DXVECTOR3 eye(0.0f, 2.0f, -10.0f), lookAt(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
  auto* made = new CCameraFrame;
  bool initialized = false;
  try {
    initialized = made->Initialize(&eye, &lookAt, &up, false, kMaxSpeed, kAcceleration, kMaxAngularSpeed,
                                   kAngularAcceleration, m_pWorld, window, nullptr, kNearPlaneDivisor, tryLock);
  } catch (const char*) {
    initialized = false;
  }
  m_cameras.push_back(made);
  if (!initialized) {
    ReleaseCamera(made, tryLock);
    return false;
  }
  made->SetCameraUsedFlag(true);
  camera = made;
  return true;
}

bool CCameraManager::ReleaseCamera(CCameraFrame* camera, bool) {
  if (camera == nullptr || std::find(m_cameras.begin(), m_cameras.end(), camera) == m_cameras.end() ||
      std::find(m_releasing.begin(), m_releasing.end(), camera) != m_releasing.end())
    return false;
  camera->SetCameraUsedFlag(false);
  if (LeaveWorld(camera))
    Forget(camera);
  else
    m_releasing.push_back(camera);
  return true;
}

bool CCameraManager::ReleasePendingCameras() {
  // A copy: each release that goes through changes the list.
  const std::vector<CCameraFrame*> pending = m_releasing;
  for (CCameraFrame* camera : pending)
    if (LeaveWorld(camera)) Forget(camera);
  return m_releasing.empty();
}

bool CCameraManager::LeaveWorld(CCameraFrame* camera) {
  // A job that works with the camera (places or frames it) keeps it until
  // its body returns.
  if (m_inUse && m_inUse(camera)) return false;
  if (m_pWorld == nullptr) {
    delete camera;
    return true;
  }
  // The world's road takes it out of the registry and the world together,
  // or leaves both as they are; it throws nothing.
  try {
    return m_pWorld->ReleaseCameraFrame(camera);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  return false;
}

void CCameraManager::Forget(CCameraFrame* camera) {
  std::erase(m_cameras, camera);
  std::erase(m_releasing, camera);
}
