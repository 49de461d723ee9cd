// The lights of a world: the defaults, the light frames in the device,
// process-unique indices, side lights made and destroyed, the ambient light
// and the walkers.
#include <appoptions.h>
#include <configfile.h>
#include <dx_doc.h>
#include <dxwindoweddevice.h>
#include <gtest/gtest.h>
#include <lightframe.h>
#include <lightsmanager.h>
#include <rootrenderframe.h>
#include <xfiledatalist.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "../scene/busy_object.h"
#include "parked_thread.h"

namespace {

class Lights : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_device.CreateD3DDevice(nullptr), S_OK);
    ASSERT_TRUE(m_world.Initialize(nullptr, false));
  }
  void TearDown() override { m_world.DestroyContent(false); }
  IDirect3DDevice8* Device() { return m_device.GetD3DDevice(); }
  CLightsManager* Manager() { return m_world.GetLightsManager(); }
  // Whether the root render frame's list names object.
  bool RootRefersTo(CXFileDataObject* object) {
    CChildObjectList& children = m_world.GetRenderFrame()->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;)
      if (children.GetNext(pos)->GetXfileDataObject() == object) return true;
    return false;
  }

  CDXWindowedDevice m_device;
  CXFileDataList m_world;
};

void ExpectColour(const D3DCOLORVALUE& got, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(got.r, r);
  EXPECT_FLOAT_EQ(got.g, g);
  EXPECT_FLOAT_EQ(got.b, b);
  EXPECT_FLOAT_EQ(got.a, a);
}

// Walks the manager's lights from one end (first or last) by step (next or
// previous): every light met is one of known.
template <class Light>
void ExpectOnlyKnownLights(CLightsManager* lights, bool (CLightsManager::*end)(Light*&),
                           bool (CLightsManager::*step)(CLightFrame*, Light*&), const std::set<CLightFrame*>& known) {
  Light* light = nullptr;
  if (!(lights->*end)(light)) return;
  while (light != nullptr) {
    EXPECT_TRUE(known.count(light));
    if (!(lights->*step)(light, light)) break;
  }
}

}  // namespace

TEST_F(Lights, TheDefaultsAreOneLightFromTheRightAndAnAmbientLightSwitchedOff) {
  CLightsManager* lights = Manager();
  EXPECT_EQ(lights->GetLightsCount(), 2u);
  CDirectionalLightFrame* right = lights->GetDirectionalLightFromRightFrame();
  ASSERT_NE(right, nullptr);
  for (auto* side : {lights->GetDirectionalLightFromFrontFrame(), lights->GetDirectionalLightFromBackFrame(),
                     lights->GetDirectionalLightFromTopFrame(), lights->GetDirectionalLightFromBottomFrame(),
                     lights->GetDirectionalLightFromLeftFrame()})
    EXPECT_EQ(side, nullptr);
  EXPECT_EQ(right->GetFrameType(), CFrame::eLightFrame);
  EXPECT_EQ(right->GetLightFrameType(), CLightFrame::eDirectionalLightFrame);
  EXPECT_STREQ(right->GetName(), "DirectionalLightFrame");
  EXPECT_FALSE(right->IsPickable());
  EXPECT_EQ(right->GetParentRenderFrame(), m_world.GetRenderFrame());
  // In the device under its index, switched on.
  D3DLIGHT8 set{};
  ASSERT_EQ(Device()->GetLight(static_cast<DWORD>(right->GetLightIndex()), &set), D3D_OK);
  EXPECT_EQ(set.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(set.Direction.x, -1.0f);
  ExpectColour(set.Diffuse, 1, 0.5f, 0.25f, 1);
  ExpectColour(set.Specular, 1, 0, 0, 1);
  EXPECT_TRUE(right->IsLightEnabled());

  // The ambient light exists, first of all, black in the device while the
  // stored colour stays.
  CLightFrame* first = nullptr;
  ASSERT_TRUE(lights->GetFirstLight(first));
  EXPECT_EQ(first, lights->GetAmbientLight());
  EXPECT_EQ(first->GetLightIndex(), -1);
  EXPECT_FALSE(lights->AmbientLightIsEnabled());
  DWORD ambient = 1;
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &ambient), D3D_OK);
  EXPECT_EQ(ambient, 0u);
  D3DCOLORVALUE diffuse, specular, stored;
  lights->GetLightsColor(diffuse, specular, stored);
  ExpectColour(stored, 0.75f, 0.75f, 0.75f, 1);

  // Walkers: ambient, right, then the end.
  CLightFrame* next = nullptr;
  ASSERT_TRUE(lights->GetNextLight(first, next));
  EXPECT_EQ(next, right);
  ASSERT_TRUE(lights->GetNextLight(next, next));
  EXPECT_EQ(next, nullptr);
  CDirectionalLightFrame* directional = nullptr;
  ASSERT_TRUE(lights->GetFirstDirectionalLight(directional));
  EXPECT_EQ(directional, right);
  EXPECT_FALSE(lights->GetDirectionalLight(-1, directional));
  EXPECT_EQ(directional, nullptr);

  // Switched on, the stored colour comes in.
  ASSERT_TRUE(lights->EnableAmbientLight(false));
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &ambient), D3D_OK);
  EXPECT_EQ(ambient, 0xFFBFBFBFu);
}

TEST_F(Lights, TheAmbientColourReachesTheDeviceTruncated) {
  CAmbientLight light;
  ASSERT_TRUE(light.Initialize({0.5f, 0.25f, 1, 1}, nullptr, false));
  EXPECT_EQ(light.GetLightIndex(), -1);
  EXPECT_EQ(std::string(light.GetName()).rfind("AmbientLightFrame", 0), 0u);
  ASSERT_TRUE(light.SetLightInDevice());
  DWORD ambient = 0;
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &ambient), D3D_OK);
  EXPECT_EQ(ambient, 0xFF7F3FFFu);
}

// A directional light made without a name takes one of its own, as a direct
// light does; a given name is kept as it is.
TEST_F(Lights, ADirectionalLightWithoutANameTakesAUniqueOne) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  CDirectionalLightFrame first, second, named;
  ASSERT_TRUE(first.Initialize(&light, 60, nullptr, false));
  ASSERT_TRUE(second.Initialize(&light, 61, nullptr, false));
  ASSERT_TRUE(named.Initialize(&light, 62, const_cast<char*>("DirectionalLightFrame"), false));
  const std::string a = first.GetName(), b = second.GetName();
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(name.rfind("DirectionalLightFrame", 0), 0u) << name;
    EXPECT_GT(name.size(), std::string("DirectionalLightFrame").size()) << name;
  }
  EXPECT_NE(a, b);
  EXPECT_STREQ(named.GetName(), "DirectionalLightFrame");
  for (CDirectionalLightFrame* made : {&first, &second, &named}) {
    EXPECT_FALSE(made->IsPickable());
    EXPECT_EQ(made->GetLightFrameType(), CLightFrame::eDirectionalLightFrame);
  }
}

TEST_F(Lights, TheSettingsHandedToTheWorldChooseTheSideLightsAndTheirColours) {
  CONFIGFILE config{};
  SetDefaultConfigData(config);
  config.bLightFromRight = 0;
  config.bLightFromTop = 1;
  config.bLightFromLeft = 1;
  config.cvLightsDiffuse = D3DCOLORVALUE{0.25f, 0.5f, 0.75f, 1};
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false, &config));
  EXPECT_EQ(world.GetConfig(), &config);
  CLightsManager* lights = world.GetLightsManager();
  EXPECT_EQ(lights->GetDirectionalLightFromRightFrame(), nullptr);
  CDirectionalLightFrame* top = lights->GetDirectionalLightFromTopFrame();
  ASSERT_NE(top, nullptr);
  EXPECT_NE(lights->GetDirectionalLightFromLeftFrame(), nullptr);
  D3DLIGHT8 set{};
  ASSERT_EQ(Device()->GetLight(static_cast<DWORD>(top->GetLightIndex()), &set), D3D_OK);
  ExpectColour(set.Diffuse, 0.25f, 0.5f, 0.75f, 1);
  world.DestroyContent(false);
  EXPECT_EQ(world.GetConfig(), nullptr) << "the world lets the record go with its content";
}

TEST_F(Lights, TwoWorldsNeverShareALightIndexAndARecreatedSideLightGetsAHigherOne) {
  CXFileDataList other;
  ASSERT_TRUE(other.Initialize(nullptr, false));
  const long mine = Manager()->GetDirectionalLightFromRightFrame()->GetLightIndex();
  const long theirs = other.GetLightsManager()->GetDirectionalLightFromRightFrame()->GetLightIndex();
  EXPECT_NE(mine, theirs);
  WORD unused = 0;
  EXPECT_TRUE(g_lightIndices.Lookup(static_cast<DWORD>(mine), unused));
  EXPECT_TRUE(g_lightIndices.Lookup(static_cast<DWORD>(theirs), unused));

  // Twice the same side fails and keeps the first.
  CDirectionalLightFrame* right = Manager()->GetDirectionalLightFromRightFrame();
  EXPECT_THROW(Manager()->CreateDirectionalLightFromRight(false), const char*);
  EXPECT_EQ(Manager()->GetDirectionalLightFromRightFrame(), right);

  ASSERT_TRUE(Manager()->DestroyDirectionalLightFromRight(false));
  EXPECT_EQ(Manager()->GetDirectionalLightFromRightFrame(), nullptr);
  EXPECT_EQ(Manager()->GetLightsCount(), 1u);
  BOOL enabled = TRUE;
  ASSERT_EQ(Device()->GetLightEnable(static_cast<DWORD>(mine), &enabled), D3D_OK);
  EXPECT_FALSE(enabled) << "a destroyed light is switched off";
  EXPECT_TRUE(Manager()->DestroyDirectionalLightFromRight(false)) << "nothing to destroy";
  ASSERT_TRUE(Manager()->CreateDirectionalLightFromRight(false));
  const long again = Manager()->GetDirectionalLightFromRightFrame()->GetLightIndex();
  EXPECT_GT(again, std::max(mine, theirs));
  other.DestroyContent(false);
}

TEST_F(Lights, SwitchingTheAmbientLightWithoutOneFails) {
  CLightsManager empty;
  EXPECT_FALSE(empty.EnableAmbientLight(false));

  CLightsManager* lights = Manager();
  ASSERT_TRUE(lights->EnableAmbientLight(false));
  ASSERT_TRUE(lights->DestroyAmbientLight());
  EXPECT_EQ(lights->GetAmbientLight(), nullptr);
  EXPECT_FALSE(lights->DisableAmbientLight(false));
}

TEST_F(Lights, ColoursReachTheSideLightsAndTheAmbientLightOnlyWhileItIsOn) {
  CLightsManager* lights = Manager();
  D3DCOLORVALUE diffuse{0, 1, 0, 1}, specular{0, 0, 1, 1}, ambient{0.5f, 0.25f, 1, 1};
  ASSERT_TRUE(lights->SetLightsColor(diffuse, specular, ambient));
  D3DLIGHT8 set{};
  ASSERT_EQ(Device()->GetLight(static_cast<DWORD>(lights->GetDirectionalLightFromRightFrame()->GetLightIndex()), &set),
            D3D_OK);
  ExpectColour(set.Diffuse, 0, 1, 0, 1);
  DWORD state = 1;
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &state), D3D_OK);
  EXPECT_EQ(state, 0u);
  ASSERT_TRUE(lights->EnableAmbientLight(false));
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &state), D3D_OK);
  EXPECT_EQ(state, 0xFF7F3FFFu);

  // Reset: the built-in defaults again, the world kept.
  ASSERT_TRUE(lights->ResetDefaultLights(false));
  EXPECT_EQ(lights->GetWorld(), &m_world);
  EXPECT_EQ(lights->GetLightsCount(), 2u);
  EXPECT_FALSE(lights->AmbientLightIsEnabled());
}

// The fixed set-up: a free grey light from above beside the default side
// light, and a grey ambient light that the manager switches.
TEST_F(Lights, TheFixedSetUpAddsAGreyLightFromAboveAndAGreyAmbientLight) {
  static_assert(!std::is_copy_constructible_v<CLightsManager> && !std::is_copy_assignable_v<CLightsManager>,
                "a manager owns its light frames");
  CLightsManager* lights = Manager();
  CDirectionalLightFrame* right = lights->GetDirectionalLightFromRightFrame();
  ASSERT_TRUE(lights->CreateDefaultWorldLights());
  EXPECT_EQ(lights->GetLightsCount(), 3u) << "the ambient light replaced, a directional light added";
  EXPECT_EQ(lights->GetDirectionalLightFromRightFrame(), right);
  for (auto* side : {lights->GetDirectionalLightFromFrontFrame(), lights->GetDirectionalLightFromBackFrame(),
                     lights->GetDirectionalLightFromTopFrame(), lights->GetDirectionalLightFromBottomFrame(),
                     lights->GetDirectionalLightFromLeftFrame()})
    EXPECT_EQ(side, nullptr) << "the new light has no side";
  CDirectionalLightFrame* added = nullptr;
  ASSERT_TRUE(lights->GetLastDirectionalLight(added));
  ASSERT_NE(added, nullptr);
  ASSERT_NE(added, right);
  EXPECT_STREQ(added->GetName(), "DirectionalLightFrame");
  EXPECT_EQ(added->GetParentRenderFrame(), m_world.GetRenderFrame());
  D3DLIGHT8 set{};
  ASSERT_EQ(Device()->GetLight(static_cast<DWORD>(added->GetLightIndex()), &set), D3D_OK);
  EXPECT_EQ(set.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(set.Direction.y, -1.0f);
  ExpectColour(set.Diffuse, 0.5f, 0.5f, 0.5f, 0);
  ExpectColour(set.Specular, 0.5f, 0.5f, 0.5f, 0);
  EXPECT_TRUE(added->IsLightEnabled());

  CAmbientLight* ambient = lights->GetAmbientLight();
  ASSERT_NE(ambient, nullptr);
  CLightFrame* first = nullptr;
  ASSERT_TRUE(lights->GetFirstLight(first));
  EXPECT_EQ(first, ambient);
  EXPECT_TRUE(lights->AmbientLightIsEnabled());
  DWORD state = 0;
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &state), D3D_OK);
  EXPECT_EQ(state & 0x00FFFFFFu, 0x007F7F7Fu);
  ASSERT_TRUE(lights->DisableAmbientLight(false));
  ASSERT_EQ(Device()->GetRenderState(D3DRS_AMBIENT, &state), D3D_OK);
  EXPECT_EQ(state & 0x00FFFFFFu, 0u);
}

// A light frame that is a top-level object of the world is the world's: the
// manager that knows it switches it off and lets it go, and the world frees
// it once, whether it deletes it, rebuilds its render hierarchy or is
// emptied.
TEST_F(Lights, ATopLevelLightFrameIsFreedOnceByTheWorld) {
  enum EEnd { eDeleted, eRebuilt, eEmptied };
  for (EEnd end : {eDeleted, eRebuilt, eEmptied}) {
    SCOPED_TRACE(end == eDeleted ? "deleted" : end == eRebuilt ? "render hierarchy rebuilt" : "world emptied");
    CXFileDataList world;
    ASSERT_TRUE(world.Initialize(nullptr, false));
    D3DLIGHT8 properties{};
    properties.Type = D3DLIGHT_DIRECTIONAL;
    properties.Direction = {0, 0, 1};
    auto* light = new CDirectionalLightFrame;
    light->Initialize(&properties, 60, const_cast<char*>("TopLevelLight"), false);
    world.AddTail(light);
    // The render hierarchy refers to the new top-level frame.
    ASSERT_TRUE(world.CreateRenderFrame(Device(), false));
    CLightsManager* lights = world.GetLightsManager();
    ASSERT_TRUE(lights->AddLightToMap(light));
    const unsigned long count = lights->GetLightsCount();
    if (end == eDeleted) {
      EXPECT_GE(world.DeleteWorldObject(light), 1u);
      EXPECT_EQ(lights->GetLightsCount(), count - 1);
      EXPECT_EQ(world.GetCount(), 1);  // the root render frame
    } else if (end == eRebuilt) {
      ASSERT_TRUE(world.CreateRenderFrame(Device(), false));
      EXPECT_EQ(world.GetCount(), 2);
      EXPECT_STREQ(light->GetName(), "TopLevelLight");
    }
    world.DestroyContent(false);
    EXPECT_EQ(world.GetCount(), 0);
  }
}

// A light that the user deletes while a job holds the root render frame,
// which refers to it, is refused whole: the light stays alive, in the
// manager, in its slot and in the root's list. Once the root is free, the
// deletion takes it from all of them.
TEST_F(Lights, ALightDeletedWhileTheRootIsBusyIsRefusedWhole) {
  CLightsManager* lights = Manager();
  CDirectionalLightFrame* right = lights->GetDirectionalLightFromRightFrame();
  ASSERT_NE(right, nullptr);
  CRootRenderFrame* root = m_world.GetRenderFrame();
  ASSERT_TRUE(RootRefersTo(right));
  const unsigned long count = lights->GetLightsCount();
  {
    scene_test::CBusyObject busy(root);
    EXPECT_FALSE(lights->DestroyDirectionalLightFromRight(true));
  }
  EXPECT_EQ(lights->GetLightsCount(), count);
  EXPECT_EQ(lights->GetDirectionalLightFromRightFrame(), right);
  EXPECT_TRUE(RootRefersTo(right));
  EXPECT_STREQ(right->GetName(), "DirectionalLightFrame");

  EXPECT_TRUE(lights->DestroyDirectionalLightFromRight(true));
  EXPECT_EQ(lights->GetLightsCount(), count - 1);
  EXPECT_EQ(lights->GetDirectionalLightFromRightFrame(), nullptr);
  EXPECT_FALSE(RootRefersTo(right));
}

// A light of the manager that the user deletes as an object of the world
// (the root render frame only refers to it) leaves the manager, its slot and
// the root's list, and is freed once, by the deletion; the lights that stay
// are reset and the world emptied as before.
TEST_F(Lights, ALightOfTheManagerDeletedAsAnObjectOfTheWorldLeavesItAndIsFreedOnce) {
  CLightsManager* lights = Manager();
  struct SCase {
    const char* name;
    std::function<CLightFrame*()> slot;
  } cases[] = {
      {"a side light", [&] { return lights->GetDirectionalLightFromRightFrame(); }},
      {"the ambient light", [&] { return lights->GetAmbientLight(); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CLightFrame* light = c.slot();
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(RootRefersTo(light));
    const unsigned long count = lights->GetLightsCount();
    EXPECT_GE(m_world.DeleteWorldObject(light), 1u);
    EXPECT_EQ(lights->GetLightsCount(), count - 1);
    EXPECT_EQ(c.slot(), nullptr);
    EXPECT_FALSE(RootRefersTo(light));
    CLightFrame* each = nullptr;
    for (lights->GetFirstLight(each); each != nullptr; lights->GetNextLight(each, each)) EXPECT_NE(each, light);
  }
  ASSERT_TRUE(lights->ResetDefaultLights(true));
  EXPECT_NE(lights->GetDirectionalLightFromRightFrame(), nullptr);
  EXPECT_EQ(lights->GetLightsCount(), 2u);
}

// A light of the manager hangs below the world by the root render frame's
// reference alone: whichever road takes that reference takes the light with
// it, out of the manager and its slot, told to the watchers and freed once,
// as its render frame's deletion does; it never stays in the manager outside
// the world.
TEST_F(Lights, ALightOfTheManagerWhoseReferenceGoesLeavesTheManagerWithIt) {
  CLightsManager* lights = Manager();
  CRootRenderFrame* root = m_world.GetRenderFrame();
  auto entryOf = [&](CXFileDataObject* object) -> CChildObject* {
    CChildObjectList& children = root->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      if (entry->GetXfileDataObject() == object) return entry;
    }
    return nullptr;
  };
  struct CGone : CLightsManager::ILightWatcher {
    std::vector<CLightFrame*> lights;
    void LightGoing(CLightFrame* light) override { lights.push_back(light); }
  } gone;
  lights->AddLightWatcher(&gone);
  struct SCase {
    const char* name;
    std::function<bool(CLightFrame*)> road;
  } cases[] = {
      {"DeleteChildObject", [&](CLightFrame* light) { return m_world.DeleteChildObject(entryOf(light)); }},
      {"DeleteChildObjects", [&](CLightFrame* light) { return m_world.DeleteChildObjects(root, light) != 0; }},
      {"DeleteChildObjectReferences",
       [&](CLightFrame* light) { return m_world.DeleteChildObjectReferences(root, light) != 0; }},
      {"DeleteWorldRenderFrameObject",
       [&](CLightFrame* light) { return m_world.DeleteWorldRenderFrameObject(light) != 0; }},
      {"DeleteWorldRenderFrame2", [&](CLightFrame* light) { return m_world.DeleteWorldRenderFrame2(entryOf(light)); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (lights->GetDirectionalLightFromFrontFrame() == nullptr) {
      ASSERT_TRUE(lights->CreateDirectionalLightFromFront(false));
    }
    CDirectionalLightFrame* front = lights->GetDirectionalLightFromFrontFrame();
    ASSERT_TRUE(RootRefersTo(front));
    const unsigned long count = lights->GetLightsCount();
    gone.lights.clear();
    EXPECT_TRUE(c.road(front));
    EXPECT_FALSE(RootRefersTo(front));
    EXPECT_EQ(lights->GetLightsCount(), count - 1);
    EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame(), nullptr);
    EXPECT_EQ(gone.lights, std::vector<CLightFrame*>{front});
  }
  lights->RemoveLightWatcher(&gone);
}

// A job holds the root render frame, which refers to every light: a reset of
// the lights and the emptying of the world keep every light whole, in the
// manager, in its slot and in the root's list; once the root is free, both
// go ahead.
TEST_F(Lights, ABusyRootRenderFrameKeepsTheLightsThroughAResetOrTheWorldsEmptying) {
  CLightsManager* lights = Manager();
  ASSERT_TRUE(lights->CreateDirectionalLightFromFront(false));
  CRootRenderFrame* root = m_world.GetRenderFrame();
  struct SCase {
    const char* name;
    std::function<void()> refused;
  } cases[] = {
      {"reset", [&] { EXPECT_FALSE(lights->ResetDefaultLights(true)); }},
      {"the world emptied", [&] { EXPECT_THROW(m_world.DestroyContent(true), const char*); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDirectionalLightFrame* front = lights->GetDirectionalLightFromFrontFrame();
    CDirectionalLightFrame* right = lights->GetDirectionalLightFromRightFrame();
    ASSERT_NE(front, nullptr);
    ASSERT_NE(right, nullptr);
    const unsigned long count = lights->GetLightsCount();
    {
      scene_test::CBusyObject busy(root);
      c.refused();
    }
    EXPECT_EQ(lights->GetLightsCount(), count);
    EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame(), front);
    EXPECT_EQ(lights->GetDirectionalLightFromRightFrame(), right);
    for (CDirectionalLightFrame* light : {front, right}) {
      EXPECT_TRUE(RootRefersTo(light));
      EXPECT_STREQ(light->GetName(), "DirectionalLightFrame");
    }
  }
  // Free, the reset makes the defaults again.
  ASSERT_TRUE(lights->ResetDefaultLights(true));
  EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame(), nullptr);
  EXPECT_NE(lights->GetDirectionalLightFromRightFrame(), nullptr);
  EXPECT_EQ(lights->GetLightsCount(), 2u);
}

// A document goes for good once its jobs have ended; a thread that still
// holds its root render frame (a job's, in no other way) cannot make its
// destruction refuse, nor throw out of it, which would end the program: the
// world's objects go first, the root render frame once it is let go (its
// destruction waits for its lock), and then every light, each told to the
// lights' watchers.
TEST_F(Lights, ADocumentDestroyedWhileItsRootRenderFrameIsBusyFreesEveryLightOnceItIsLetGo) {
  auto document = std::make_unique<CDXDoc>();
  ASSERT_TRUE(document->Initialize());
  CLightsManager* lights = document->GetWorldLightsManager();
  ASSERT_TRUE(lights->CreateDirectionalLightFromFront(false));
  struct CGone : CLightsManager::ILightWatcher {
    std::vector<CLightFrame*> lights;
    void LightGoing(CLightFrame* light) override { lights.push_back(light); }
  } gone;
  lights->AddLightWatcher(&gone);
  const unsigned long count = lights->GetLightsCount();
  scene_test::CBusyObject busy(document->GetRenderFrame());
  test_support::CParkingWatch watch;
  bool parked = false;
  DWORD holder = 0;
  std::thread releaser([&] {
    parked = watch.WaitParkedOrThrough();
    holder = watch.Holder();
    busy.Release();
  });
  watch.Start();
  document.reset();
  watch.Through();
  watch.Stop();
  releaser.join();
  EXPECT_TRUE(parked) << "the destruction did not wait for the root render frame";
  EXPECT_EQ(holder, busy.Holder());
  EXPECT_EQ(gone.lights.size(), count);
}

// A job's deletion of a light of the manager that meets the root render
// frame busy waits for it and, once it is let go, finds the light below the
// root again and takes it, as it would have at once.
TEST_F(Lights, AJobsDeletionOfALightThatWaitedForTheRootTakesItOnceTheRootIsFree) {
  auto document = std::make_unique<CDXDoc>();
  ASSERT_TRUE(document->Initialize());
  CLightsManager* lights = document->GetWorldLightsManager();
  ASSERT_TRUE(lights->CreateDirectionalLightFromFront(false));
  CDirectionalLightFrame* front = lights->GetDirectionalLightFromFrontFrame();
  const unsigned long count = lights->GetLightsCount();
  scene_test::CBusyObject busy(document->GetRenderFrame());
  test_support::CParkingWatch watch;
  bool deleted = false;
  std::thread job([&] {
    watch.Start();
    deleted = lights->GetWorld()->DeleteWorldRenderFrame(front, false);
    watch.Through();
    watch.Stop();
  });
  const bool parked = watch.WaitParkedOrThrough();
  busy.Release();
  job.join();
  EXPECT_TRUE(parked) << "the deletion did not wait for the root render frame";
  EXPECT_TRUE(deleted);
  EXPECT_EQ(lights->GetLightsCount(), count - 1);
  EXPECT_EQ(lights->GetDirectionalLightFromFrontFrame(), nullptr);
  document.reset();
}

// A job's deletion of the world takes lights out of the manager while the
// lights form walks them on the main thread, sets their colours and the frame
// loop enables them in the device: each reads the map under the root render
// frame's lock, which every such deletion holds, and gives up while it is
// busy (false, or a busy lock's message for the device's lights). What a walk
// gives is a light of the world, and the sanitizer sees no race.
TEST_F(Lights, TheLightsWalkedOnTheMainThreadWhileAJobDeletesSomeAreReadWhole) {
  auto document = std::make_unique<CDXDoc>();
  ASSERT_TRUE(document->Initialize());
  CLightsManager* lights = document->GetWorldLightsManager();
  CXFileDataList* world = lights->GetWorld();
  ASSERT_NE(world, nullptr);
  std::vector<CDirectionalLightFrame*> added;
  for (int i = 0; i < 24; ++i) {
    D3DLIGHT8 properties{};
    properties.Type = D3DLIGHT_DIRECTIONAL;
    properties.Direction = {0.0f, 0.0f, 1.0f};
    char name[] = "DirectionalLightFrame";
    CDirectionalLightFrame* light = nullptr;
    ASSERT_TRUE(lights->CreateDirectionalLight(light, &properties, name, false));
    added.push_back(light);
  }
  std::set<CLightFrame*> known;
  CLightFrame* each = nullptr;
  for (lights->GetFirstLight(each); each != nullptr; lights->GetNextLight(each, each)) known.insert(each);
  const unsigned long count = lights->GetLightsCount();
  ASSERT_EQ(known.size(), count);

  // A deletion on a job thread keeps what it takes for the document, which
  // frees it when it goes: the lights that the walks hold stay whole.
  std::atomic<bool> walking{false};
  std::atomic<bool> done{false};
  std::atomic<size_t> deleted{0};
  std::thread job([&] {
    while (!walking) std::this_thread::yield();
    for (CDirectionalLightFrame* light : added)
      if (world->DeleteWorldRenderFrame(light, false)) ++deleted;
    done = true;
  });
  D3DCOLORVALUE diffuse{0.5f, 0.5f, 0.5f, 1.0f}, specular{0.25f, 0.25f, 0.25f, 1.0f}, ambient{0.1f, 0.1f, 0.1f, 1.0f};
  while (!done) {
    walking = true;
    // Each walk, from either end, meets only lights that were in the map.
    ExpectOnlyKnownLights(lights, &CLightsManager::GetFirstLight, &CLightsManager::GetNextLight, known);
    ExpectOnlyKnownLights(lights, &CLightsManager::GetLastLight, &CLightsManager::GetPrevLight, known);
    ExpectOnlyKnownLights(lights, &CLightsManager::GetFirstDirectionalLight, &CLightsManager::GetNextDirectionalLight,
                          known);
    ExpectOnlyKnownLights(lights, &CLightsManager::GetLastDirectionalLight, &CLightsManager::GetPrevDirectionalLight,
                          known);
    CLightFrame* light = nullptr;
    CDirectionalLightFrame* directional = nullptr;
    const long index = added.back()->GetLightIndex();
    if (lights->GetLight(index, light)) {
      EXPECT_EQ(light, added.back());
    }
    if (lights->GetDirectionalLight(index, directional)) {
      EXPECT_EQ(directional, added.back());
    }
    lights->SetLightsColor(diffuse, specular, ambient);
    try {
      lights->EnableAllLights(Device());
    } catch (const char*) {
      // The root render frame was busy: the next frame enables them.
    }
    std::this_thread::yield();
  }
  job.join();
  EXPECT_EQ(deleted, added.size());
  EXPECT_EQ(lights->GetLightsCount(), count - added.size());
  for (lights->GetFirstLight(each); each != nullptr; lights->GetNextLight(each, each))
    EXPECT_EQ(std::count(added.begin(), added.end(), each), 0);
  document.reset();
}
