/*
 * Keeps a world's lights in a map from device light index to light frame; six side slots and an
 * ambient pointer name some of its entries. A light is made, put in the map, attached as a
 * reference child below the world's root render frame and set in the device, in that order. A
 * failure after the map step destroys the light again. Destruction first asks the world to delete
 * the light, then falls back to taking it out of the map, and the registered watchers are told
 * before the light is freed. The root render frame's lock guards the map throughout.
 */
#include "lightsmanager.h"

#include <appoptions.h>
#include <configfile.h>
#include <dx_mutex.h>
#include <dxwindoweddevice.h>
#include <garbagelist.h>
#include <rootrenderframe.h>
#include <tracelog.h>
#include <xfiledatalist.h>

#include <algorithm>
#include <memory>

#include "lightframe.h"

namespace {

// Thrown by DestroyContent when the map could not be emptied; ClearContent is then skipped, so
// m_world and the slots keep their values.
const char kWorldBusy[] = "Info: The world's lights are busy: they stay.";

bool IsDirectional(const CLightFrame* light) {
  return light->GetLightFrameType() == CLightFrame::eDirectionalLightFrame;
}

// The root render frame's lock guards the map and the side slots: every
// light hangs below the root, so every deletion of the world that takes a
// light out of the map (on a job thread too) holds it. Whoever else reads
// or adds to the map holds it as well, tried once on the main thread; a busy
// root leaves the map unread (or throws the busy lock's message, unless
// quiet). Without a root nothing but the manager knows the lights.
class CLightsMapLock {
 public:
  CLightsMapLock(CXFileDataList* world, bool quiet)
      : m_root(world ? world->GetRenderFrame() : nullptr), m_held(!m_root || m_root->Lock(true, quiet)) {}
  // Unlocks only a lock that this object took; without a root there is nothing to release.
  ~CLightsMapLock() {
    if (m_root && m_held) m_root->Unlock();
  }
  CLightsMapLock(const CLightsMapLock&) = delete;
  CLightsMapLock& operator=(const CLightsMapLock&) = delete;

  bool IsHeld() const { return m_held; }

 private:
  CRootRenderFrame* m_root;
  bool m_held;
};

}  // namespace

CLightsManager::CLightsManager() { ClearContent(); }

CLightsManager::~CLightsManager() {
  try {
    // DestroyContent throws kWorldBusy when a light stays; the catch then deletes whatever remains
    // directly, without telling the watchers.
    DestroyContent(false);
  } catch (...) {
    // Whatever is left in the map is still the manager's to free.
    for (auto& [index, light] : m_lights) delete light;
    m_lights.clear();
  }
}

// Leaves m_lights and the watchers alone, so callers must empty the map first, as DestroyContent
// does.
void CLightsManager::ClearContent() {
  m_world = nullptr;
  m_front = m_back = m_top = m_bottom = m_left = m_right = nullptr;
  m_ambient = nullptr;
  m_ambientEnabled = false;
  m_diffuse = m_specular = m_ambientColour = D3DCOLORVALUE{};
}

// ---------------------------------------------------------------------------
// Life cycle

bool CLightsManager::Initialize(CXFileDataList* world, bool tryLock) {
  // The old world's lights go first, while m_world still names their root; a busy world makes
  // Initialize throw kWorldBusy.
  DestroyContent(false);
  m_world = world;
  CONFIGFILE defaults;
  CONFIGFILE* config = nullptr;
  // A world without its own config gets the default settings, filled in on the stack for this call
  // only.
  if (world && world->GetConfig()) {
    config = world->GetConfig();
  } else {
    SetDefaultConfigData(defaults);
    config = &defaults;
  }
  return CreateDefaultWorldLights2(config, tryLock);
}

void CLightsManager::DestroyContent(bool tryLock) {
  if (!DestroyLightsMap(tryLock)) throw kWorldBusy;
  ClearContent();
}

bool CLightsManager::DestroyLightsMap(bool tryLock) {
  // Every light hangs below the root render frame: its lock, held for the
  // whole walk, keeps a busy world from losing some lights and keeping
  // others. Without a root, nothing but the map holds them.
  CRootRenderFrame* root = m_world ? m_world->GetRenderFrame() : nullptr;
  if (root && !root->Lock(true, true)) return false;
  // With a root, the world deletes the light; without one, only the map holds it, so it is removed
  // and freed there.
  while (!m_lights.empty()) {
    CLightFrame* light = m_lights.begin()->second;
    if (root ? DestroyLight(light, tryLock) : RemoveLightFromMap(light)) continue;
    // The walk stops only when the failed light still heads the map; if the world took it out
    // meanwhile, another light heads the map and the walk goes on.
    if (!m_lights.empty() && m_lights.begin()->second == light) {
      // The world keeps it: so does the map.
      if (root) root->Unlock();
      return false;
    }
  }
  if (root) root->Unlock();
  return true;
}

bool CLightsManager::ResetDefaultLights(bool tryLock) {
  // A busy world keeps its lights, whole: the root render frame that they
  // hang below is held from the first light destroyed to the last made.
  CRootRenderFrame* root = m_world ? m_world->GetRenderFrame() : nullptr;
  if (root && !root->Lock(true, true)) return false;
  // Releases the root on every way out, including a throw from CreateDefaultWorldLights2.
  struct SRootHold {
    CRootRenderFrame* root;
    ~SRootHold() {
      if (root) root->Unlock();
    }
  } hold{root};
  if (!DestroyLightsMap(tryLock)) return false;
  // ClearContent also clears m_world, so the world is kept aside and put back afterwards.
  CXFileDataList* world = m_world;
  ClearContent();
  m_world = world;
  CONFIGFILE defaults;
  // A reset always uses the default settings, never the world's config.
  SetDefaultConfigData(defaults);
  return CreateDefaultWorldLights2(&defaults, tryLock);
}

// ---------------------------------------------------------------------------
// Creation

bool CLightsManager::CreateDefaultWorldLights2(CONFIGFILE* config, bool tryLock) {
  // Stored before any side light is made, because CreateSideLight reads these colours.
  m_diffuse = config->cvLightsDiffuse;
  m_specular = config->cvLightsSpecular;
  m_ambientColour = config->cvAmbient;
  struct Side {
    BYTE on;
    bool (CLightsManager::*create)(bool);
    const char* failure;
  };
  // The order sets the indices, since each side takes the lowest free index. With all six sides on
  // and no index yet in use, back gets 0, bottom 1, front 2, left 3, right 4 and top 5.
  const Side sides[] = {
      {config->bLightFromBack, &CLightsManager::CreateDirectionalLightFromBack,
       "Error: CLightsManager::CreateDirectionalLightFromBack() failed."},
      {config->bLightFromBottom, &CLightsManager::CreateDirectionalLightFromBottom,
       "Error: CLightsManager::CreateDirectionalLightFromBottom() failed."},
      {config->bLightFromFront, &CLightsManager::CreateDirectionalLightFromFront,
       "Error: CLightsManager::CreateDirectionalLightFromFront() failed."},
      {config->bLightFromLeft, &CLightsManager::CreateDirectionalLightFromLeft,
       "Error: CLightsManager::CreateDirectionalLightFromLeft() failed."},
      {config->bLightFromRight, &CLightsManager::CreateDirectionalLightFromRight,
       "Error: CLightsManager::CreateDirectionalLightFromRight() failed."},
      {config->bLightFromTop, &CLightsManager::CreateDirectionalLightFromTop,
       "Error: CLightsManager::CreateDirectionalLightFromTop() failed."},
  };
  // The first side that fails throws its message; sides made before it stay in the map and in the
  // world.
  for (const Side& side : sides)
    if (side.on && !(this->*side.create)(tryLock)) throw side.failure;
  if (!CreateAmbientLight(m_ambient, m_ambientColour, const_cast<char*>("AmbientLightFrame"), tryLock))
    throw "Error: CLightsManager::CreateAmbientLight() failed.";
  // Marked enabled first, because DisableAmbientLight returns at once when the light is already
  // off and would then leave the colour in the device.
  m_ambientEnabled = true;
  if (!config->bAmbientOn && !DisableAmbientLight(false)) throw "Error: CLightsManager::DisableAmbientLight() failed.";
  return true;
}

// Makes one fixed grey light pointing straight down; it fills no side slot.
bool CLightsManager::CreateDefaultWorldLights() {
  D3DLIGHT8 properties{};
  properties.Type = D3DLIGHT_DIRECTIONAL;
  properties.Diffuse = properties.Specular = properties.Ambient = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0.0f};
  properties.Direction = {0.0f, -1.0f, 0.0f};
  CDirectionalLightFrame* directional = nullptr;
  if (!CreateDirectionalLight(directional, &properties, const_cast<char*>("DirectionalLightFrame"), false))
    throw "Error: CLightsManager::CreateDirectionalLight() failed.";
  // The ambient light is the manager's, so that it can be switched.
  if (!CreateAmbientLight(m_ambient, D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0.5f}, const_cast<char*>("AmbientLightFrame"),
                          false))
    throw "Error: CLightsManager::CreateAmbientLight() failed.";
  m_ambientEnabled = true;
  return true;
}

// A linear search finds the lowest unused index and marks it taken: with 0, 1 and 3 in use, it
// returns 2 and adds 2.
long CLightsManager::FindFreeLightIndex(LIGHTINDICES* indices) {
  WORD unused = 0;
  DWORD index = 0;
  while (indices->Lookup(index, unused)) ++index;
  indices->SetAt(index, 0);
  return static_cast<long>(index);
}

void CLightsManager::AttachToRoot(CLightFrame* light, bool tryLock) {
  CRootRenderFrame* root = m_world ? m_world->GetRenderFrame() : nullptr;
  if (!root) throw "\nError: The world has no root render frame.";
  // The light hangs below the root as a reference child; BuildRenderFrameHierarchy then runs with
  // the root as its parent.
  if (!root->AddChildObject(eReferenceChild, light, tryLock)) throw "\nError: The root render frame is deleted.";
  light->BuildRenderFrameHierarchy(root, tryLock);
}

bool CLightsManager::CreateDirectionalLight(CDirectionalLightFrame*& light, D3DLIGHT8* properties, char* name,
                                            bool tryLock) {
  // NULL on every failure, so a caller's slot never names a light that is not in the map.
  light = nullptr;
  // A device without directional lights gives a plain false, not a throw.
  if (!g_pWindowedDevice || !g_pWindowedDevice->DirectionalLightsSupported()) {
    DEBUG_TRACE(
        "\nWarning: The selected D3D device cannot create directional lights CLightsManager::CreateDirectionalLight().");
    return false;
  }
  const long index = FindFreeLightIndex(&g_lightIndices);
  auto made = std::make_unique<CDirectionalLightFrame>();
  try {
    made->Initialize(properties, index, name, tryLock);
    // A duplicate index fails here, and the unique_ptr then frees the frame.
    if (!AddLightToMap(made.get()))
      throw "\nError: CLightsManager::AddLightToMap() failed in CLightsManager::CreateDirectionalLight().";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  // From here the map holds the light, so a later failure must go through DestroyLight rather than
  // a plain delete.
  light = made.release();
  try {
    AttachToRoot(light, tryLock);
    if (!light->SetLightInDevice())
      throw "\nError: CLightFrame::SetLightInDevice() failed in CLightsManager::CreateDirectionalLight().";
    if (!light->EnableLight())
      throw "\nError: CLightFrame::EnableLight() failed in CLightsManager::CreateDirectionalLight().";
  } catch (const char*) {
    // The out parameter is cleared before the light is destroyed, so a side slot passed in does
    // not keep a freed pointer; the message is then thrown on.
    CDirectionalLightFrame* failed = light;
    light = nullptr;
    DestroyLight(failed, false);
    throw;
  }
  return true;
}

bool CLightsManager::CreateSideLight(CDirectionalLightFrame*& slot, float x, float y, float z, bool tryLock) {
  // A slot that is already filled throws rather than making a second light for the same side.
  if (slot) throw "\nDirectional light already exist.";
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = m_diffuse;
  light.Specular = m_specular;
  light.Ambient = m_ambientColour;
  light.Direction = {x, y, z};
  if (!CreateDirectionalLight(slot, &light, const_cast<char*>("DirectionalLightFrame"), tryLock))
    throw "\nCreateDirectionalLight() failed.";
  return true;
}

// Each side light points away from the side it is named for: from the back along -z, from the left
// along +x, from the top along -y.
bool CLightsManager::CreateDirectionalLightFromBack(bool tryLock) { return CreateSideLight(m_back, 0, 0, -1, tryLock); }
bool CLightsManager::CreateDirectionalLightFromBottom(bool tryLock) {
  return CreateSideLight(m_bottom, 0, 1, 0, tryLock);
}
bool CLightsManager::CreateDirectionalLightFromFront(bool tryLock) { return CreateSideLight(m_front, 0, 0, 1, tryLock); }
bool CLightsManager::CreateDirectionalLightFromLeft(bool tryLock) { return CreateSideLight(m_left, 1, 0, 0, tryLock); }
bool CLightsManager::CreateDirectionalLightFromRight(bool tryLock) {
  return CreateSideLight(m_right, -1, 0, 0, tryLock);
}
bool CLightsManager::CreateDirectionalLightFromTop(bool tryLock) { return CreateSideLight(m_top, 0, -1, 0, tryLock); }

bool CLightsManager::CreateAmbientLight(CAmbientLight*& light, D3DCOLORVALUE colour, char* name, bool tryLock) {
  // Any existing ambient light, found under index -1, is destroyed before the new one is made.
  DestroyAmbientLight();
  light = nullptr;
  auto made = std::make_unique<CAmbientLight>();
  try {
    if (!made->Initialize(colour, name, tryLock))
      throw "\nError: CAmbientLightFrame::Initialize() failed in CLightsManager::CreateAmbientLight().";
    if (!AddLightToMap(made.get()))
      throw "\nError: CLightsManager::AddLightToMap() failed in CLightsManager::CreateAmbientLight().";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  light = made.release();
  try {
    AttachToRoot(light, tryLock);
    if (!light->SetLightInDevice())
      throw "\nError: CLightFrame::SetLightInDevice() failed in CLightsManager::CreateAmbientLight().";
  } catch (const char*) {
    CAmbientLight* failed = light;
    light = nullptr;
    DestroyLight(failed, false);
    throw;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Destruction

bool CLightsManager::DestroyLight(CLightFrame* light, bool tryLock) {
  bool deleted = false;
  try {
    // The world deletes the light when it holds it; with no world this is false, and the map is
    // tried instead.
    deleted = m_world && m_world->DeleteWorldRenderFrame(light, tryLock);
  } catch (const char* message) {
    // Refused whole (an object that the deletion needs is busy): the light
    // stays where it is, in the world and in the map.
    DEBUG_TRACE("%s", message);
    return false;
  }
  if (deleted) return true;
  // Not in the world: the map alone holds it, unless the world has taken it
  // out and deleted it already.
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  // Only a light still found in the map is removed and freed; one that is already gone gives
  // false, so it is never freed twice.
  for (const auto& [index, held] : m_lights)
    if (held == light) return RemoveLightFromMap(light);
  return false;
}

bool CLightsManager::RemoveLightFromMap(CFrame* frame) {
  // The caller frees nothing itself: DeleteLight tells the watchers and then frees the frame.
  CLightFrame* light = TakeLightFromMap(frame);
  if (!light) return false;
  DeleteLight(light);
  return true;
}

// Works like RemoveLightFromMap, but the frame itself is not freed here; the light leaves the map
// and the watchers hear of it.
bool CLightsManager::ForgetLight(CFrame* frame) {
  CLightFrame* light = TakeLightFromMap(frame);
  if (!light) return false;
  TellLightGoing(light);
  return true;
}

CLightFrame* CLightsManager::TakeLightFromMap(CFrame* frame) {
  for (auto it = m_lights.begin(); it != m_lights.end(); ++it) {
    if (it->second != frame) continue;
    CLightFrame* light = it->second;
    // Direct lights are switched off in the device before they leave the map; the ambient light
    // has no device light to switch off.
    if (light->GetLightFrameType() != CLightFrame::eAmbientLightFrame)
      static_cast<CDirectLightFrame*>(light)->DisableLight();
    m_lights.erase(it);
    if (light == m_ambient) m_ambient = nullptr;
    // Any slot or ambient pointer that names the light is cleared, so none is left pointing at a
    // frame that may be freed next.
    for (CDirectionalLightFrame** slot : {&m_front, &m_back, &m_top, &m_bottom, &m_left, &m_right})
      if (*slot == light) *slot = nullptr;
    return light;
  }
  return nullptr;
}

void CLightsManager::TellLightGoing(CLightFrame* light) {
  // The watchers show the light in windows, which belong to the main thread:
  // a job's deletion keeps the light for them, and the document tells them
  // there when it takes the deletion over (the light stays whole until
  // then). Outside a deletion a job frees no light of a document.
  if (!IsMainThread()) {
    if (CDeferredFreeing* freeing = CDeferredFreeing::Current()) {
      freeing->GetKept().KeepLeavingLight(light);
      return;
    }
  }
  TellWatchers(light);
}

void CLightsManager::TellWatchers(CLightFrame* light) {
  // A watcher may add or remove watchers while it is told.
  const std::vector<ILightWatcher*> watchers = m_watchers;
  for (ILightWatcher* watcher : watchers)
    if (std::find(m_watchers.begin(), m_watchers.end(), watcher) != m_watchers.end()) watcher->LightGoing(light);
}

void CLightsManager::DeleteLight(CLightFrame* light) {
  // Watchers hear of the light before FreeDataObject runs, while the frame is still whole.
  TellLightGoing(light);
  // Kept, when a job's deletion takes it, until the windows let go of it.
  FreeDataObject(light);
}

void CLightsManager::AddLightWatcher(ILightWatcher* watcher) {
  // NULL and watchers that are already registered are ignored, so each watcher is told once.
  if (watcher != nullptr && std::find(m_watchers.begin(), m_watchers.end(), watcher) == m_watchers.end())
    m_watchers.push_back(watcher);
}

void CLightsManager::RemoveLightWatcher(ILightWatcher* watcher) {
  m_watchers.erase(std::remove(m_watchers.begin(), m_watchers.end(), watcher), m_watchers.end());
}

bool CLightsManager::DestroySideLight(CDirectionalLightFrame*& slot, bool tryLock) {
  // An empty slot counts as done; the slot is cleared only after the light has been destroyed.
  if (!slot) return true;
  if (!DestroyLight(slot, tryLock)) {
    DEBUG_TRACE("\nDestroyLight() failed.");
    return false;
  }
  slot = nullptr;
  return true;
}

bool CLightsManager::DestroyDirectionalLightFromFront(bool tryLock) { return DestroySideLight(m_front, tryLock); }
bool CLightsManager::DestroyDirectionalLightFromBack(bool tryLock) { return DestroySideLight(m_back, tryLock); }
bool CLightsManager::DestroyDirectionalLightFromTop(bool tryLock) { return DestroySideLight(m_top, tryLock); }
bool CLightsManager::DestroyDirectionalLightFromBottom(bool tryLock) { return DestroySideLight(m_bottom, tryLock); }
bool CLightsManager::DestroyDirectionalLightFromLeft(bool tryLock) { return DestroySideLight(m_left, tryLock); }
bool CLightsManager::DestroyDirectionalLightFromRight(bool tryLock) { return DestroySideLight(m_right, tryLock); }

bool CLightsManager::DestroyAmbientLight() {
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  // Found by its key -1, not through m_ambient.
  auto found = m_lights.find(-1);
  if (found == m_lights.end()) return true;
  return DestroyLight(found->second, false);
}

// ---------------------------------------------------------------------------
// Registration

bool CLightsManager::AddLightToMap(CLightFrame* light) {
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  // Keys are device light indices: a second light with the same index is refused, and the map
  // stays as it was.
  if (!m_lights.emplace(light->GetLightIndex(), light).second) {
    DEBUG_TRACE("Error: CLightFramesMap::insert() failed in CLightsManager::AddLightToMap()");
    return false;
  }
  return true;
}

bool CLightsManager::AddWorldLightsToMap() {
  if (!m_world) return false;
  for (POSITION pos = m_world->GetHeadPosition(); pos;) {
    CXFileDataObject* object = m_world->GetNext(pos);
    // Only frames are walked, each with its whole hierarchy; the first failure ends the walk, and
    // lights added before it stay in the map.
    if (object->IsAFrame() && !AddFrameHierarchyLightsToMap(static_cast<CFrame*>(object))) {
      DEBUG_TRACE(
          "Error: CLightsManager::AddFrameHierarchyLightsToMap() failed in CLightsManager::AddWorldLightsToMap()");
      return false;
    }
  }
  return true;
}

bool CLightsManager::AddFrameHierarchyLightsToMap(CFrame* frame) {
  if (frame->GetFrameType() == CFrame::eLightFrame) {
    auto* light = static_cast<CLightFrame*>(frame);
    // A light frame found in the world is put in the map, set in the device and, unless it is
    // ambient, enabled, just as a newly made light would be.
    if (!AddLightToMap(light) || !light->SetLightInDevice()) return false;
    if (light->GetLightFrameType() != CLightFrame::eAmbientLightFrame &&
        !static_cast<CDirectLightFrame*>(light)->EnableLight())
      return false;
  }
  POSITION pos = frame->GetChildHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, false))
    if (!AddFrameHierarchyLightsToMap(child)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Device state

bool CLightsManager::EnableAllLights(IDirect3DDevice8* device) {
  // A busy root is no failure of the frame that asks: it throws the busy
  // lock's message, and the next frame tries again.
  CLightsMapLock lock(m_world, false);
  if (!lock.IsHeld()) return false;
  // The ambient light sets the ambient render state; each other light is switched on under its map
  // key, and the first failure returns false.
  for (const auto& [index, light] : m_lights) {
    if (light->GetLightFrameType() == CLightFrame::eAmbientLightFrame) {
      static_cast<CAmbientLight*>(light)->SetLightInDevice(device);
    } else if (FAILED(device->LightEnable(static_cast<DWORD>(index), TRUE))) {
      DEBUG_TRACE("\nError: IDirect3DDevice7::LightEnable() failed");
      return false;
    }
  }
  return true;
}

bool CLightsManager::SetLightsColor(D3DCOLORVALUE& diffuse, D3DCOLORVALUE& specular, D3DCOLORVALUE& ambient) {
  // The stored colours change even when the map is busy, so side lights made later take them.
  m_diffuse = diffuse;
  m_specular = specular;
  m_ambientColour = ambient;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  for (const auto& [index, light] : m_lights) {
    if (light->GetLightFrameType() == CLightFrame::eAmbientLightFrame) {
      // A disabled ambient light keeps its zero colour; EnableAmbientLight later restores the
      // stored colour.
      if (m_ambientEnabled) light->GetD3DLight()->Ambient = ambient;
    } else if (IsDirectional(light)) {
      // Direct lights of other kinds keep their colours but are still set in the device.
      static_cast<CDirectionalLightFrame*>(light)->SetColor(diffuse, specular, ambient);
    }
    if (!light->SetLightInDevice()) {
      DEBUG_TRACE("\nSetLightInDevice() failed.");
      return false;
    }
  }
  return true;
}

void CLightsManager::GetLightsColor(D3DCOLORVALUE& diffuse, D3DCOLORVALUE& specular, D3DCOLORVALUE& ambient) const {
  diffuse = m_diffuse;
  specular = m_specular;
  ambient = m_ambientColour;
}

bool CLightsManager::DisableAmbientLight(bool) {
  // Already off counts as success. Only the light's copy turns black; m_ambientColour stays, so
  // EnableAmbientLight can restore it.
  if (!m_ambientEnabled) return true;
  if (!m_ambient) return false;
  m_ambient->GetD3DLight()->Ambient = D3DCOLORVALUE{0, 0, 0, 0};
  if (!m_ambient->SetLightInDevice()) {
    DEBUG_TRACE("\nSetLightInDevice() failed.");
    return false;
  }
  // The flag changes only after the device has the new colour.
  m_ambientEnabled = false;
  return true;
}

bool CLightsManager::EnableAmbientLight(bool) {
  if (m_ambientEnabled) return true;
  if (!m_ambient) return false;
  m_ambient->GetD3DLight()->Ambient = m_ambientColour;
  if (!m_ambient->SetLightInDevice()) {
    DEBUG_TRACE("\nSetLightInDevice() failed.");
    return false;
  }
  m_ambientEnabled = true;
  return true;
}

// ---------------------------------------------------------------------------
// Walkers

bool CLightsManager::GetFirstLight(CLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  if (m_lights.empty()) return false;
  // The lowest key comes first.
  light = m_lights.begin()->second;
  return true;
}

bool CLightsManager::GetLastLight(CLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  if (m_lights.empty()) return false;
  light = m_lights.rbegin()->second;
  return true;
}

bool CLightsManager::GetLight(long index, CLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  auto found = m_lights.find(index);
  if (found == m_lights.end()) return false;
  light = found->second;
  return true;
}

bool CLightsManager::GetNextLight(CLightFrame* current, CLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  if (!current) return false;
  auto found = m_lights.find(current->GetLightIndex());
  if (found == m_lights.end()) return false;
  // True with light NULL at the end of the map; false means only a busy map, no current light, or
  // a current light no longer in the map.
  if (++found != m_lights.end()) light = found->second;
  return true;
}

bool CLightsManager::GetPrevLight(CLightFrame* current, CLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  if (!current) return false;
  auto found = m_lights.find(current->GetLightIndex());
  if (found == m_lights.end()) return false;
  // The same rule runs backwards: the first light gives true and NULL.
  if (found != m_lights.begin()) light = (--found)->second;
  return true;
}

bool CLightsManager::GetFirstDirectionalLight(CDirectionalLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  // Ambient lights and other lights that are not directional are skipped.
  for (const auto& [index, held] : m_lights)
    if (IsDirectional(held)) {
      light = static_cast<CDirectionalLightFrame*>(held);
      return true;
    }
  return false;
}

bool CLightsManager::GetLastDirectionalLight(CDirectionalLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  for (auto it = m_lights.rbegin(); it != m_lights.rend(); ++it)
    if (IsDirectional(it->second)) {
      light = static_cast<CDirectionalLightFrame*>(it->second);
      return true;
    }
  return false;
}

bool CLightsManager::GetDirectionalLight(long index, CDirectionalLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  auto found = m_lights.find(index);
  if (found == m_lights.end() || !IsDirectional(found->second)) return false;
  light = static_cast<CDirectionalLightFrame*>(found->second);
  return true;
}

bool CLightsManager::GetNextDirectionalLight(CLightFrame* current, CDirectionalLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  if (!current) return false;
  auto found = m_lights.find(current->GetLightIndex());
  if (found == m_lights.end()) return false;
  // Later lights that are not directional are skipped; when none is left, the result is true with
  // NULL, as for GetNextLight.
  for (++found; found != m_lights.end(); ++found)
    if (IsDirectional(found->second)) {
      light = static_cast<CDirectionalLightFrame*>(found->second);
      break;
    }
  return true;
}

bool CLightsManager::GetPrevDirectionalLight(CLightFrame* current, CDirectionalLightFrame*& light) {
  light = nullptr;
  CLightsMapLock lock(m_world, true);
  if (!lock.IsHeld()) return false;
  if (!current) return false;
  auto found = m_lights.find(current->GetLightIndex());
  if (found == m_lights.end()) return false;
  while (found != m_lights.begin()) {
    --found;
    if (IsDirectional(found->second)) {
      light = static_cast<CDirectionalLightFrame*>(found->second);
      break;
    }
  }
  return true;
}
