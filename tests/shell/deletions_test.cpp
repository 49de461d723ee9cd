// Every deletion of the world, through every road that the world and the
// scene tree offer, tried on every entry of a loaded scene with the frames
// that the document derives from it: each is done whole and leaves no
// pointer to what it freed (the scene is then drawn, posed, picked, saved
// and reduced, under the sanitizers), or is refused whole and changes
// nothing.
#include <afxdesktop.h>
#include <appoptions.h>
#include <cameraframe.h>
#include <document_templates.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_file_tree_view.h>
#include <dx_splitter_frame.h>
#include <dxpmesh.h>
#include <dxpmeshframe.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <reduction_methods_form.h>
#include <reduction_options.h>
#include <resource.h>
#include <xfiledatalist.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "desktop_test.h"
#include "program_test.h"
#include "temp_folder.h"

namespace {

// How a fixture comes in: its file, how it is read, and whether a copy read
// as plain meshes gives the connectivity frame (the Direct3D copy gives the
// progressive one).
struct SDeletionFixture {
  const char* name;
  std::string path;
  bool plainMeshesForConnectivity;
  // The world's own frames, lights and cameras are swept with one fixture,
  // and a frame's visible bounding box is made for one.
  bool sweepWorldFrames;
  bool boundingBoxFrame;
};

// An entry of the world by the way to it: the index of a top-level object,
// then the index of each entry down from it. A path of one names the
// top-level object itself.
struct SEntryPath {
  std::vector<int> steps;
  std::string label;
  bool reference = false;
  bool frame = false;
  // The first path that reaches the object through an owned entry (or the
  // top-level list), or through a reference when nothing in the world owns
  // it (a light of the lights manager): the roads that delete an object run
  // once for it.
  bool firstOfObject = false;
  // Below a frame that the document loaded or built.
  bool content = false;
};

// The roads of a deletion. Each entry goes through the tree's deletion of its
// item, which is the world's DeleteChildObject of the entry (the world's own
// when the tree cannot show it: a hidden frame's, one of the world's own
// frames); each object through DeleteWorldObject, a top-level one through
// DeleteTopLevelObject, and a frame also through DeleteWorldRenderFrame and
// the tree's deletion of the frame that it shows.
enum class ERoad {
  eWorldDeleteChildObject,
  eWorldDeleteTopLevelObject,
  eWorldDeleteWorldObject,
  eWorldDeleteWorldRenderFrame,
  // The tree's DeleteSelectedObject of the entry's item, which is its
  // DeleteChildObject.
  eTreeDeleteChildObject,
  // The tree's DeleteSelectedObject of the frame shown at its root, which is
  // its DeleteTopLevelDataObject.
  eTreeDeleteTopLevelDataObject,
  // The world's roads through the render hierarchy and below a root: an
  // entry's object below its holder (DeleteChildObjects), a reference there
  // (DeleteChildObjectReferences), an object's entries below the render frame
  // and the references to it below the cameras' render frames, a frame's
  // entry (DeleteWorldRenderFrame2), a frame's content, a frame as a leaf
  // of the kind of its entry, and a frame out of the render hierarchy.
  eWorldDeleteChildObjects,
  eWorldDeleteChildObjectReferences,
  eWorldDeleteWorldRenderFrameObject,
  eWorldDeleteCameraRenderFrameObject,
  eWorldDeleteWorldRenderFrame2,
  eWorldDestroyWorldRenderFrameContent,
  eWorldDeleteLeafRenderFrame,
  eWorldRemoveRenderFrameFromHierarchy,
  // A frame's removal of its direct children: of the frame whose parent
  // render frame it is (DestroyDirectChild), of every child frame of the
  // entry's kind (DeleteDirectChildren).
  eFrameDestroyDirectChild,
  eFrameDeleteDirectChildren,
};

// The thread a deletion runs on. The world's roads run on the main thread and
// again on a job thread, while the scene tree and the reduction tool show
// what goes; the tree's own roads belong to the main thread, as its window.
enum class EThread { eMain, eJob };

const char* ThreadName(EThread thread) { return thread == EThread::eMain ? "on the main thread" : "on a job thread"; }

// The world's road that a road takes on a job thread, if any.
bool WorldRoadOf(ERoad road, ERoad& world) {
  world = road == ERoad::eTreeDeleteChildObject ? ERoad::eWorldDeleteChildObject : road;
  return road != ERoad::eTreeDeleteTopLevelDataObject;
}

const char* RoadName(ERoad road) {
  switch (road) {
    case ERoad::eWorldDeleteChildObject: return "CXFileDataList::DeleteChildObject";
    case ERoad::eWorldDeleteTopLevelObject: return "CXFileDataList::DeleteTopLevelObject";
    case ERoad::eWorldDeleteWorldObject: return "CXFileDataList::DeleteWorldObject";
    case ERoad::eWorldDeleteWorldRenderFrame: return "CXFileDataList::DeleteWorldRenderFrame";
    case ERoad::eTreeDeleteChildObject: return "CDXFileTreeView::DeleteSelectedObject (DeleteChildObject)";
    case ERoad::eTreeDeleteTopLevelDataObject: return "CDXFileTreeView::DeleteSelectedObject (DeleteTopLevelDataObject)";
    case ERoad::eWorldDeleteChildObjects: return "CXFileDataList::DeleteChildObjects";
    case ERoad::eWorldDeleteChildObjectReferences: return "CXFileDataList::DeleteChildObjectReferences";
    case ERoad::eWorldDeleteWorldRenderFrameObject: return "CXFileDataList::DeleteWorldRenderFrameObject";
    case ERoad::eWorldDeleteCameraRenderFrameObject: return "CXFileDataList::DeleteCameraRenderFrameObject";
    case ERoad::eWorldDeleteWorldRenderFrame2: return "CXFileDataList::DeleteWorldRenderFrame2";
    case ERoad::eWorldDestroyWorldRenderFrameContent: return "CXFileDataList::DestroyWorldRenderFrameContent";
    case ERoad::eWorldDeleteLeafRenderFrame: return "CXFileDataList::DeleteLeafRenderFrame";
    case ERoad::eWorldRemoveRenderFrameFromHierarchy: return "CXFileDataList::RemoveRenderFrameFromHierarchy";
    case ERoad::eFrameDestroyDirectChild: return "CFrame::DestroyDirectChild";
    case ERoad::eFrameDeleteDirectChildren: return "CFrame::DeleteDirectChildren";
  }
  return "";
}

// The roads through the render hierarchy and below a root that apply to an
// entry: each reference below its holder (an owned entry below the render
// frame goes through DeleteWorldRenderFrameObject, which is DeleteChildObjects
// of the render frame), each object's render entries and camera references
// once, each frame's entry, content and leaf, each frame out of its render
// hierarchy once, and each frame's entry through its holder's removal of
// its direct children.
void AddRenderHierarchyRoads(const SEntryPath& path, std::vector<ERoad>& roads) {
  const bool entry = path.steps.size() > 1;
  if (path.reference) {
    roads.push_back(ERoad::eWorldDeleteChildObjects);
    roads.push_back(ERoad::eWorldDeleteChildObjectReferences);
  }
  if (path.firstOfObject) {
    roads.push_back(ERoad::eWorldDeleteWorldRenderFrameObject);
    roads.push_back(ERoad::eWorldDeleteCameraRenderFrameObject);
  }
  if (!path.frame) return;
  if (entry) roads.push_back(ERoad::eWorldDeleteWorldRenderFrame2);
  if (path.firstOfObject) roads.push_back(ERoad::eWorldDestroyWorldRenderFrameContent);
  roads.push_back(ERoad::eWorldDeleteLeafRenderFrame);
  if (path.firstOfObject) roads.push_back(ERoad::eWorldRemoveRenderFrameFromHierarchy);
  if (entry) {
    roads.push_back(ERoad::eFrameDestroyDirectChild);
    roads.push_back(ERoad::eFrameDeleteDirectChildren);
  }
}

// What an entry leads to in the world as it is now.
struct SFound {
  CXFileDataObject* holder = nullptr;  // NULL for a top-level object
  CChildObject* entry = nullptr;
  CXFileDataObject* object = nullptr;
};

// Its template and its name, without the number that made a name unique,
// which a fresh load gives anew.
std::string Label(CXFileDataObject* object) {
  std::string label = object->GetTemplateName();
  if (object->GetName() != nullptr && *object->GetName() != '\0') label += std::string(" ") + object->GetName();
  size_t digits = label.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(label[digits - 1]))) --digits;
  if (label.size() - digits >= 7) label.resize(digits);
  return label;
}

// The world as text: every entry, its kind and its object's name and type,
// and what the document and the lights hold.
void DescribeObject(std::ostringstream& out, CXFileDataObject* object, int depth) {
  out << std::string(depth, ' ') << Label(object);
  if (object->IsAFrame()) out << " [" << static_cast<CFrame*>(object)->GetFrameType() << "]";
  out << "\n";
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (child == nullptr) {
      out << std::string(depth + 1, ' ') << "(empty entry)\n";
    } else if (entry->IsReference()) {
      out << std::string(depth + 1, ' ') << "-> " << Label(child) << "\n";
    } else {
      DescribeObject(out, child, depth + 1);
    }
  }
}

void GatherObjects(CXFileDataObject* object, CDataObjectSet& objects) {
  if (!objects.insert(object).second) return;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
    CChildObject* entry = children.GetNext(pos);
    if (entry->GetXfileDataObject() != nullptr && !entry->IsReference())
      GatherObjects(entry->GetXfileDataObject(), objects);
  }
}

std::string DescribeWorld(CDXDoc* document) {
  std::ostringstream out;
  CXFileDataList* world = document->GetWorldDataList();
  CDataObjectSet objects;
  for (POSITION pos = world->GetHeadPosition(); pos != nullptr;) {
    CXFileDataObject* object = world->GetNext(pos);
    DescribeObject(out, object, 0);
    GatherObjects(object, objects);
  }
  // What the document holds is named when it is in the world.
  auto held = [&](CXFileDataObject* object) -> std::string {
    if (object == nullptr) return "none";
    return objects.count(object) != 0 ? Label(object) : "an object that is not in the world";
  };
  out << "lights " << world->GetLightsManager()->GetLightsCount() << ", selected "
      << held(document->GetSelectedFrame()) << ", mesh " << held(document->GetSelectedPMesh()) << "\n";
  return out.str();
}

// The deletion under way, told when a sanitizer ends the program.
std::string g_deletionUnderWay;

#if defined(__SANITIZE_ADDRESS__)
void TellDeletionUnderWay() {
  if (!g_deletionUnderWay.empty()) std::fprintf(stderr, "\nWhile: %s\n", g_deletionUnderWay.c_str());
}
#endif

class DeletionSweepTest : public ProgramTest, public ::testing::WithParamInterface<SDeletionFixture> {
 protected:
  void SetUp() override {
    StartProgram();
    // A small main window: its document's view, small too, is drawn quickly.
    m_frame->MoveWindow(0, 0, 364, 200);
    m_savedLoadDXMeshes = g_appOptions.bLoadDXMeshes;
    m_savedLoadingMethod = g_appOptions.dw3dsLoadingMethod;
    g_appOptions.dw3dsLoadingMethod = 0;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(TellDeletionUnderWay);
#endif
  }
  void TearDown() override {
    g_deletionUnderWay.clear();
    CloseDocument();
    StopProgram();
    g_appOptions.bLoadDXMeshes = m_savedLoadDXMeshes;
    g_appOptions.dw3dsLoadingMethod = m_savedLoadingMethod;
  }

  // A new document with its scene tree in a window of its own and the
  // reduction tool in its pane.
  void OpenDocument() {
    CloseDocument();
    ASSERT_TRUE(m_frame->CreateDocument());
    m_document = m_frame->GetActiveDXDocument();
    ASSERT_NE(m_document, nullptr);
    m_document->GetSplitterFrame()->ShowWindow(SW_SHOWMAXIMIZED);
    QCoreApplication::processEvents();
    m_document->GetSplitterFrame()->DisplayReductionManager();
    m_form = m_document->GetReductionMethodsFormView();
    ASSERT_NE(m_form, nullptr);
    // The panes are laid out by the window system's next passes.
    ASSERT_TRUE(g_testDesktop->WaitFor([&] {
      RECT client{0, 0, 0, 0};
      if (View() != nullptr) View()->GetClientRect(&client);
      return client.right > 8 && client.bottom > 8;
    }));
    CMultiDocTemplate* treeTemplate = GetTreeViewDocTemplate();
    CFrameWnd* window = treeTemplate->CreateNewFrame(m_document, nullptr);
    ASSERT_NE(window, nullptr);
    treeTemplate->InitialUpdateFrame(window, m_document, TRUE);
    m_tree = m_document->GetTreeView();
    ASSERT_NE(m_tree, nullptr);
    m_worldBefore.clear();
  }
  void CloseDocument() {
    if (m_document != nullptr) m_document->OnCloseDocument();
    m_document = nullptr;
    m_form = nullptr;
    m_tree = nullptr;
  }

  CXFileDataList* World() { return m_document->GetWorldDataList(); }
  CDXFile3DView* View() {
    CTypedPtrList<CPtrList, CDXFile3DView*>* views = m_document->GetViewList();
    return views->IsEmpty() ? nullptr : views->GetHead();
  }

  // The fixture read into the document as Direct3D meshes or plain ones; the
  // frame made, which the import selects, or NULL.
  CFrame* Import(const SDeletionFixture& fixture, bool dxMeshes) {
    CCameraFrame* camera = m_document->GetMasterCamera();
    std::string path = fixture.path;
    std::string folder = std::filesystem::path(path).parent_path().string() + "/";
    const bool is3ds = std::filesystem::path(path).extension() != ".x";
    g_appOptions.bLoadDXMeshes = dxMeshes ? 1 : 0;
    const bool imported =
        is3ds ? m_document->Insert3dsFileObjects(const_cast<char*>(fixture.name), path.data(), folder.data(), camera,
                                                 nullptr)
              : m_document->InsertXFileObjects(const_cast<char*>(fixture.name), path.data(), folder.data(), camera,
                                               nullptr);
    CFrame* frame = m_document->GetSelectedFrame();
    return imported ? frame : nullptr;
  }

  // The fixture read into the document, a connectivity frame and a
  // progressive frame made from it (the latter as do-it-all makes it, beside
  // its hidden source), a visible bounding box, and one of the progressive
  // meshes chosen in the reduction tool.
  void Load(const SDeletionFixture& fixture) {
    CCameraFrame* camera = m_document->GetMasterCamera();
    auto import = [&](bool dxMeshes) { return Import(fixture, dxMeshes); };
    CFrame* source = nullptr;
    if (fixture.plainMeshesForConnectivity) {
      CFrame* plain = import(false);
      ASSERT_NE(plain, nullptr);
      ASSERT_TRUE(m_document->CreateConnectivityMeshFrame(plain, camera, nullptr));
      ASSERT_NE(source = import(true), nullptr);
    } else {
      ASSERT_NE(source = import(true), nullptr);
      ASSERT_TRUE(m_document->CreateConnectivityMeshFrame(source, camera, nullptr));
    }
    if (fixture.boundingBoxFrame) {
      ASSERT_TRUE(source->CreateBoundingBoxFrame(false));
    }
    CDXPMeshFrame* progressive = nullptr;
    ASSERT_TRUE(m_document->CreateProgressiveMeshFrame(progressive, source, camera, nullptr));
    ASSERT_EQ(m_document->GetSelectedFrame(), progressive);
    m_document->ProcessRequestsRTLIL();
    CComboBox& combo = m_form->GetPMeshCombo();
    ASSERT_GT(combo.GetCount(), 1);
    combo.SetCurSel(1);
    m_form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PMESH_COMBO, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    m_document->ProcessRequestsRTLIL();
    ASSERT_NE(m_document->GetSelectedPMesh(), nullptr);
    ASSERT_EQ(m_form->GetShownPMesh(), m_document->GetSelectedPMesh());
    m_worldBefore = DescribeWorld(m_document);
  }

  // The frames that the document loaded or built: the content frame's
  // frames but its cameras.
  std::vector<CFrame*> LoadedFrames() {
    std::vector<CFrame*> frames;
    CFrame* content = m_document->GetWorldContentFrame();
    if (content == nullptr) return frames;
    CChildObjectList& children = content->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
      CChildObject* entry = children.GetNext(pos);
      CXFileDataObject* object = entry->GetXfileDataObject();
      if (object != nullptr && !entry->IsReference() && object->IsAFrame() &&
          static_cast<CFrame*>(object)->GetFrameType() != CFrame::eCameraFrame)
        frames.push_back(static_cast<CFrame*>(object));
    }
    return frames;
  }

  // Every entry of the world, in walking order.
  std::vector<SEntryPath> Entries() {
    std::vector<SEntryPath> entries;
    std::vector<CFrame*> loaded = LoadedFrames();
    CDataObjectSet seen;
    std::function<void(CXFileDataObject*, std::vector<int>, std::string, bool)> walk =
        [&](CXFileDataObject* object, std::vector<int> steps, std::string label, bool content) {
          CChildObjectList& children = object->GetChildObjectList();
          int index = 0;
          for (POSITION pos = children.GetHeadPosition(); pos != nullptr; ++index) {
            CChildObject* entry = children.GetNext(pos);
            CXFileDataObject* child = entry->GetXfileDataObject();
            if (child == nullptr) continue;
            SEntryPath path;
            path.steps = steps;
            path.steps.push_back(index);
            path.label = label + " / " + Label(child) + (entry->IsReference() ? " (reference)" : "");
            path.reference = entry->IsReference();
            path.frame = child->IsAFrame();
            path.content = content || std::find(loaded.begin(), loaded.end(), child) != loaded.end();
            path.firstOfObject = !path.reference && seen.insert(child).second;
            entries.push_back(path);
            if (!entry->IsReference()) walk(child, path.steps, path.label, path.content);
          }
        };
    int index = 0;
    for (POSITION pos = World()->GetHeadPosition(); pos != nullptr; ++index) {
      CXFileDataObject* object = World()->GetNext(pos);
      SEntryPath path;
      path.steps = {index};
      path.label = Label(object);
      path.frame = object->IsAFrame();
      path.firstOfObject = seen.insert(object).second;
      entries.push_back(path);
      walk(object, path.steps, path.label, false);
    }
    for (SEntryPath& path : entries)
      if (path.reference) path.firstOfObject = seen.insert(Find(path).object).second;
    return entries;
  }

  SFound Find(const SEntryPath& path) {
    SFound found;
    int index = 0;
    for (POSITION pos = World()->GetHeadPosition(); pos != nullptr; ++index) {
      CXFileDataObject* object = World()->GetNext(pos);
      if (index == path.steps[0]) found.object = object;
    }
    for (size_t step = 1; step < path.steps.size() && found.object != nullptr; ++step) {
      found.holder = found.object;
      found.entry = nullptr;
      found.object = nullptr;
      CChildObjectList& children = found.holder->GetChildObjectList();
      int at = 0;
      for (POSITION pos = children.GetHeadPosition(); pos != nullptr; ++at) {
        CChildObject* entry = children.GetNext(pos);
        if (at == path.steps[step]) {
          found.entry = entry;
          found.object = entry->GetXfileDataObject();
        }
      }
    }
    return found;
  }

  // The nearest frame that holds the entry, which the tree shows it below.
  CFrame* FrameAbove(const SEntryPath& path) {
    CFrame* frame = nullptr;
    SEntryPath up = path;
    while (up.steps.size() > 1) {
      up.steps.pop_back();
      SFound found = Find(up);
      if (found.object != nullptr && found.object->IsAFrame()) return static_cast<CFrame*>(found.object);
    }
    return frame;
  }

  // The tree shows frame (the document's selection, which the other windows
  // learn of at the next frame).
  bool ShowInTree(CFrame* frame) {
    {
      CMutexLock lock(*m_document->GetSelectedFrameMutex(), true, false);
      m_document->SetSelectedFrame(frame, true);
    }
    return m_tree->DisplaySharedObjectsRTL(), m_tree->GetFrameDisplayed() == frame;
  }

  // Readies road for the entry (the tree shows it) and gives the deletion,
  // which says whether it deleted; nothing when the road does not apply.
  std::function<bool()> Prepare(const SEntryPath& path, ERoad road) {
    SFound found = Find(path);
    if (found.object == nullptr) {
      ADD_FAILURE() << "no entry at " << path.label;
      return nullptr;
    }
    if (road != ERoad::eTreeDeleteChildObject && road != ERoad::eTreeDeleteTopLevelDataObject) ShowWhatGoes(path);
    switch (road) {
      case ERoad::eWorldDeleteChildObject:
        return [=, this] { return World()->DeleteChildObject(found.entry); };
      case ERoad::eWorldDeleteTopLevelObject:
        return [=, this] { return World()->DeleteTopLevelObject(found.object); };
      case ERoad::eWorldDeleteWorldObject:
        return [=, this] { return World()->DeleteWorldObject(found.object) != 0; };
      case ERoad::eWorldDeleteWorldRenderFrame:
        return [=, this] {
          try {
            return World()->DeleteWorldRenderFrame(static_cast<CFrame*>(found.object), true);
          } catch (const char*) {
            return false;
          }
        };
      case ERoad::eTreeDeleteChildObject: {
        CFrame* above = FrameAbove(path);
        if (above == nullptr || !ShowInTree(above)) return nullptr;
        HTREEITEM item = m_tree->FindItem(found.entry);
        if (item == nullptr) return nullptr;
        m_tree->SetSelectedItemData(item);
        return [this] { return m_tree->DeleteSelectedObject(); };
      }
      case ERoad::eTreeDeleteTopLevelDataObject: {
        if (!ShowInTree(static_cast<CFrame*>(found.object))) return nullptr;
        m_tree->SetSelectedItemData(m_tree->GetTreeCtrl().GetRootItem());
        return [this] { return m_tree->DeleteSelectedObject(); };
      }
      case ERoad::eWorldDeleteChildObjects:
        return [=, this] { return World()->DeleteChildObjects(found.holder, found.object) != 0; };
      case ERoad::eWorldDeleteChildObjectReferences:
        return [=, this] { return World()->DeleteChildObjectReferences(found.holder, found.object) != 0; };
      case ERoad::eWorldDeleteWorldRenderFrameObject:
        return [=, this] { return World()->DeleteWorldRenderFrameObject(found.object) != 0; };
      case ERoad::eWorldDeleteCameraRenderFrameObject:
        return [=, this] { return World()->DeleteCameraRenderFrameObject(found.object) != 0; };
      case ERoad::eWorldDeleteWorldRenderFrame2:
        return [=, this] { return World()->DeleteWorldRenderFrame2(found.entry); };
      case ERoad::eWorldDestroyWorldRenderFrameContent:
        return [=, this] { return World()->DestroyWorldRenderFrameContent(static_cast<CFrame*>(found.object)); };
      case ERoad::eWorldDeleteLeafRenderFrame: {
        const EChildObjectType kind = found.entry != nullptr ? found.entry->GetChildObjectType() : eOwnedChild;
        return [=, this] { return World()->DeleteLeafRenderFrame(static_cast<CFrame*>(found.object), kind); };
      }
      case ERoad::eWorldRemoveRenderFrameFromHierarchy:
        return [=, this] { return World()->RemoveRenderFrameFromHierarchy(static_cast<CFrame*>(found.object)); };
      case ERoad::eFrameDestroyDirectChild: {
        auto* frame = static_cast<CFrame*>(found.object);
        if (!found.holder->IsAFrame() || frame->GetParentRenderFrame() != found.holder) return nullptr;
        return [=] {
          try {
            return static_cast<CFrame*>(found.holder)->DestroyDirectChild(frame);
          } catch (const char*) {
            return false;
          }
        };
      }
      case ERoad::eFrameDeleteDirectChildren: {
        if (!found.holder->IsAFrame()) return nullptr;
        const CFrame::EFrameType kind = static_cast<CFrame*>(found.object)->GetFrameType();
        return [=] { return static_cast<CFrame*>(found.holder)->DeleteDirectChildren(kind) != 0; };
      }
    }
    return nullptr;
  }

  // The tree shows what goes: the frame above the entry with the entry's item
  // chosen, or else the frame that an owned entry or the top-level list
  // holds itself; a light of the lights manager, which its reference alone
  // reaches, is selected itself. The reduction tool goes on showing the
  // progressive mesh chosen at the load.
  void ShowWhatGoes(const SEntryPath& path) {
    SFound found = Find(path);
    const bool managerLight = path.reference && path.firstOfObject && found.object->IsAFrame();
    CFrame* above = FrameAbove(path);
    if (!managerLight && above != nullptr && ShowInTree(above)) {
      if (HTREEITEM item = m_tree->FindItem(found.entry)) {
        m_tree->SetSelectedItemData(item);
        return;
      }
    }
    if ((!path.reference || managerLight) && found.object->IsAFrame() && ShowInTree(static_cast<CFrame*>(found.object)))
      m_tree->SetSelectedItemData(m_tree->GetTreeCtrl().GetRootItem());
  }

  // Runs deletion on thread; the main thread waits for a job thread to end.
  static bool RunOn(EThread thread, const std::function<bool()>& deletion) {
    if (thread == EThread::eMain) return deletion();
    bool deleted = false;
    std::thread job([&] { deleted = deletion(); });
    job.join();
    return deleted;
  }

  // What the user can have the windows read at any moment: each tree item
  // chosen, with the frame above it, and each entry of the reduction tool's
  // list chosen and shown.
  void ReadWhatTheWindowsShow() {
    CTreeCtrl& tree = m_tree->GetTreeCtrl();
    std::function<void(HTREEITEM)> read = [&](HTREEITEM item) {
      for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        m_tree->SetSelectedItemData(item);
        CFrame* frame = nullptr;
        HTREEITEM frameItem = nullptr;
        m_tree->GetParentFrame(frame, frameItem, item);
        read(tree.GetChildItem(item));
      }
    };
    read(tree.GetRootItem());
    m_tree->ClearSelectedItemData();
    CComboBox& combo = m_form->GetPMeshCombo();
    for (int index = 0; index < combo.GetCount(); ++index) {
      combo.SetCurSel(index);
      m_form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PMESH_COMBO, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
      m_form->DisplaySharedObjectsRTL();
    }
  }

  // Once the main thread has handled what the jobs posted, the tree's items,
  // the frame it shows and the reduction tool's list name only what the world
  // holds (the pointers are only compared).
  void ExpectTheWindowsShowOnlyTheWorld() {
    std::unordered_set<const void*> held;
    std::function<void(CXFileDataObject*)> gather = [&](CXFileDataObject* object) {
      if (!held.insert(object).second) return;
      CChildObjectList& children = object->GetChildObjectList();
      for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
        CChildObject* entry = children.GetNext(pos);
        held.insert(entry);
        if (entry->GetXfileDataObject() != nullptr) gather(entry->GetXfileDataObject());
      }
    };
    for (POSITION pos = World()->GetHeadPosition(); pos != nullptr;) gather(World()->GetNext(pos));
    CTreeCtrl& tree = m_tree->GetTreeCtrl();
    std::function<void(HTREEITEM)> check = [&](HTREEITEM item) {
      for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        auto* node = reinterpret_cast<CTreeNode*>(tree.GetItemData(item));
        if (node != nullptr && node->GetObjectA() != nullptr) {
          EXPECT_TRUE(held.count(node->GetObjectA()) != 0)
              << "the tree's item \"" << tree.GetItemText(item) << "\" shows what the world no longer holds";
        }
        check(tree.GetChildItem(item));
      }
    };
    check(tree.GetRootItem());
    if (m_tree->GetFrameDisplayed() != nullptr) {
      EXPECT_TRUE(held.count(m_tree->GetFrameDisplayed()) != 0) << "the tree shows a frame that has gone";
    }
    CComboBox& combo = m_form->GetPMeshCombo();
    for (int index = 0; index < combo.GetCount(); ++index) {
      const void* pmesh = reinterpret_cast<const void*>(combo.GetItemData(index));
      EXPECT_TRUE(pmesh == nullptr || held.count(pmesh) != 0)
          << "the reduction tool offers a progressive mesh that has gone";
    }
    if (m_form->GetShownPMesh() != nullptr) {
      EXPECT_TRUE(held.count(m_form->GetShownPMesh()) != 0)
          << "the reduction tool shows a progressive mesh that has gone";
    }
  }

  // What follows a deletion: frames drawn (the scene's requests carried out,
  // the poses and their bounds), a click in the view, every loaded frame's
  // bounds and save, the progressive level set and the connectivity frames
  // reduced.
  void UseTheScene(const std::string& savePath) {
    AfxNoteActivity();
    FramePass(m_frame);
    if (CDXFile3DView* view = View()) {
      RECT client{0, 0, 0, 0};
      view->GetClientRect(&client);
      POINT centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
      try {
        m_document->PressLeftButtonDownTL(&centre, m_document->GetMasterCamera(), true);
        m_document->ReleaseLeftButtonRTL(&centre, m_document->GetMasterCamera(), true);
      } catch (const char*) {
      }
      m_document->ProcessRequestsRTLIL();
    }
    m_document->SetSelectedPMeshPercentageDisplayedRTL();
    for (CFrame* frame : LoadedFrames()) frame->ComputeBoundingObjectsHierarchy(false, false, false);
    // Each loaded frame saved as the user saves it, as .x and as .3ds (the
    // content frame's save leaves out the frames that a load made), and the
    // content frame.
    std::string saved3ds = std::filesystem::path(savePath).replace_extension(".3ds").string();
    for (CFrame* frame : LoadedFrames()) {
      m_document->Export3dObject(frame, const_cast<char*>(savePath.c_str()), nullptr);
      m_document->Export3dObjectIn3dsFile(frame, saved3ds.data(), nullptr);
    }
    if (CFrame* content = m_document->GetWorldContentFrame())
      m_document->Export3dObject(content, const_cast<char*>(savePath.c_str()), nullptr);
    REDUCTIONOPTIONS options = m_document->GetReductionOptions();
    options.reductionPercent = 50.0f;
    for (CFrame* frame : LoadedFrames()) {
      if (frame->GetFrameType() != CFrame::eConnectivityMeshFrame) continue;
      // A failed reduction takes its frame out.
      if (!m_document->ReduceTrianglesCount(frame, &options, nullptr)) continue;
      // The reduced meshes written back into plain meshes, as the batch
      // writes them.
      CFrame written;
      CDataObjectMap map(10);
      if (written.InitializeShell(frame))
        written.InitializeRetainedModeMeshFrame(frame, nullptr, map, nullptr, &options, nullptr);
    }
  }

  // The fixture loaded afresh, the world as loaded is: a world whose own
  // frames lost what a load does not make again is made anew with its
  // document (not when what went was content).
  void FreshLoad(const SDeletionFixture& fixture, const std::string& loaded, bool content) {
    ASSERT_NO_FATAL_FAILURE(Unload());
    ASSERT_NO_FATAL_FAILURE(Load(fixture));
    if (m_worldBefore == loaded) return;
    ASSERT_FALSE(content) << m_worldBefore;
    ASSERT_NO_FATAL_FAILURE(OpenDocument());
    ASSERT_NO_FATAL_FAILURE(Load(fixture));
    ASSERT_EQ(m_worldBefore, loaded);
  }

  // Takes what the document loaded and built out of the world again.
  void Unload() {
    std::vector<CFrame*> frames = LoadedFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
      ASSERT_TRUE(World()->DeleteWorldRenderFrame(*it, true)) << Label(*it);
    m_document->ProcessRequestsRTLIL();
  }

  // Every entry of the fixture through every road of one thread: the
  // world's and the tree's on the main thread, or the world's on a job
  // thread; then the whole render hierarchy on that thread. The two run as
  // tests of their own, each within the time that a test has under the
  // sanitizers.
  void Sweep(EThread part);

  CDXDoc* m_document = nullptr;
  CReductionMethodsFormView* m_form = nullptr;
  CDXFileTreeView* m_tree = nullptr;
  std::string m_worldBefore;
  BYTE m_savedLoadDXMeshes = 0;
  DWORD m_savedLoadingMethod = 0;
};

void DeletionSweepTest::Sweep(EThread part) {
  const SDeletionFixture& fixture = GetParam();
  if (!std::filesystem::exists(fixture.path)) GTEST_SKIP() << fixture.path << " is absent";
  TempFolder folder;
  const std::string savePath = folder.Path("saved.x");

  ASSERT_NO_FATAL_FAILURE(OpenDocument());
  ASSERT_NO_FATAL_FAILURE(Load(fixture));
  const std::vector<SEntryPath> entries = Entries();
  const std::string loaded = m_worldBefore;
  bool fresh = true;
  int deletions = 0, refusals = 0;
  for (const SEntryPath& path : entries) {
    if (!path.content && !fixture.sweepWorldFrames) continue;
    std::vector<ERoad> roads{ERoad::eTreeDeleteChildObject};
    if (path.steps.size() == 1) roads = {ERoad::eWorldDeleteTopLevelObject};
    // A reference's deletion by the world on the main thread too, with the
    // tree showing its item among those of its holder.
    if (path.reference) roads.push_back(ERoad::eWorldDeleteChildObject);
    if (path.firstOfObject) roads.push_back(ERoad::eWorldDeleteWorldObject);
    if (path.firstOfObject && path.frame) {
      roads.push_back(ERoad::eWorldDeleteWorldRenderFrame);
      roads.push_back(ERoad::eTreeDeleteTopLevelDataObject);
    }
    AddRenderHierarchyRoads(path, roads);
    // Each road on the main thread, or the world's roads on a job thread.
    std::vector<std::pair<ERoad, EThread>> steps;
    for (ERoad road : roads) {
      ERoad world = road;
      if (part == EThread::eMain) {
        steps.emplace_back(road, EThread::eMain);
        continue;
      }
      if (!WorldRoadOf(road, world)) continue;
      const std::pair<ERoad, EThread> step{world, EThread::eJob};
      if (std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
    }
    for (auto [road, thread] : steps) {
      SCOPED_TRACE(path.label);
      g_deletionUnderWay = "the fresh load before deleting " + path.label;
      if (!fresh) {
        ASSERT_NO_FATAL_FAILURE(FreshLoad(fixture, loaded, path.content));
        fresh = true;
      }
      CFrame* selected = m_document->GetSelectedFrame();
      std::function<bool()> deletion = Prepare(path, road);
      if (!deletion && road == ERoad::eTreeDeleteChildObject)
        deletion = Prepare(path, road = ERoad::eWorldDeleteChildObject);
      if (!deletion) continue;
      g_deletionUnderWay = std::string(RoadName(road)) + " " + ThreadName(thread) + " of " + path.label;
      SCOPED_TRACE(RoadName(road));
      SCOPED_TRACE(ThreadName(thread));
      const std::string before = DescribeWorld(m_document);
      const bool deleted = RunOn(thread, deletion);
      const std::string after = DescribeWorld(m_document);
      // The tree's deletion of a frame that is not top-level deletes what the
      // frame holds and says false, as the world keeps the frame.
      if (!deleted && road != ERoad::eTreeDeleteTopLevelDataObject) {
        EXPECT_EQ(after, before) << "a refused deletion changed the world";
      }
      if (after == before) {
        // Nothing changed: the next road starts from here.
        ++refusals;
        CMutexLock lock(*m_document->GetSelectedFrameMutex(), true, false);
        m_document->SetSelectedFrame(selected, true);
        continue;
      }
      ++deletions;
      fresh = false;
      EXPECT_EQ(after.find("not in the world"), std::string::npos) << after;
      // The windows, read before and after the main thread has handled
      // what the deletion posted, show only what the world holds.
      ReadWhatTheWindowsShow();
      g_testDesktop->PumpMessages();
      ExpectTheWindowsShowOnlyTheWorld();
      EXPECT_EQ(DescribeWorld(m_document).find("not in the world"), std::string::npos) << DescribeWorld(m_document);
      ASSERT_NO_FATAL_FAILURE(UseTheScene(savePath));
    }
  }
  // The whole render hierarchy: the cameras that the views look through keep
  // it, and it is refused whole.
  {
    const EThread thread = part;
    SCOPED_TRACE(ThreadName(thread));
    if (!fresh) {
      ASSERT_NO_FATAL_FAILURE(FreshLoad(fixture, loaded, false));
    }
    g_deletionUnderWay = std::string("CXFileDataList::RemoveRenderFrameHierarchyFromWorld ") + ThreadName(thread);
    const std::string before = DescribeWorld(m_document);
    EXPECT_FALSE(RunOn(thread, [this] { return World()->RemoveRenderFrameHierarchyFromWorld(); }));
    EXPECT_EQ(DescribeWorld(m_document), before) << "a refused deletion changed the world";
    fresh = DescribeWorld(m_document) == before;
    ReadWhatTheWindowsShow();
    g_testDesktop->PumpMessages();
    ExpectTheWindowsShowOnlyTheWorld();
    ASSERT_NO_FATAL_FAILURE(UseTheScene(savePath));
  }
  g_deletionUnderWay.clear();
  std::cout << deletions << " deletions, " << refusals << " refusals " << ThreadName(part) << "\n";
}

TEST_P(DeletionSweepTest, EveryDeletionOnTheMainThreadIsDoneWholeOrRefusedWhole) { Sweep(EThread::eMain); }

TEST_P(DeletionSweepTest, EveryDeletionOnAJobThreadIsDoneWholeOrRefusedWhole) { Sweep(EThread::eJob); }

// A frame job's start takes its source out of the selection on the job's
// thread, which frees the frame handles that the selection put below the
// source, while the scene tree shows the source with them: the tree lets go
// of their items before they are freed, and a deletion through the tree
// then reads only what is whole.
TEST_P(DeletionSweepTest, AJobsUnselectionReachesTheTreeBeforeItFreesWhatTheTreeShows) {
  const SDeletionFixture& fixture = GetParam();
  if (!std::filesystem::exists(fixture.path)) GTEST_SKIP() << fixture.path << " is absent";
  ASSERT_NO_FATAL_FAILURE(OpenDocument());
  CFrame* source = Import(fixture, true);
  ASSERT_NE(source, nullptr);
  m_document->ProcessRequestsRTLIL();
  ASSERT_EQ(m_tree->GetFrameDisplayed(), source);
  CTreeCtrl& tree = m_tree->GetTreeCtrl();
  HTREEITEM handleItem = nullptr;
  for (POSITION pos = source->GetChildObjectList().GetHeadPosition(); pos != nullptr && handleItem == nullptr;) {
    CChildObject* entry = source->GetChildObjectList().GetNext(pos);
    CXFileDataObject* object = entry->GetXfileDataObject();
    if (object != nullptr && object->IsAFrame() &&
        static_cast<CFrame*>(object)->GetFrameType() == CFrame::eFrameHandle)
      handleItem = m_tree->FindItem(entry);
  }
  ASSERT_NE(handleItem, nullptr) << "the tree shows no handle of the selected frame";
  m_tree->SetSelectedItemData(handleItem);

  // The connectivity frame's job, on a thread of its own.
  CCameraFrame* camera = m_document->GetMasterCamera();
  ASSERT_TRUE(RunOn(EThread::eJob, [&] { return m_document->CreateConnectivityMeshFrame(source, camera, nullptr); }));
  ReadWhatTheWindowsShow();
  // A deletion through the tree of the first entry that it shows below the
  // source looks for the references to it among all the tree's items.
  HTREEITEM first = tree.GetChildItem(tree.GetRootItem());
  ASSERT_NE(first, nullptr);
  m_tree->SetSelectedItemData(first);
  m_tree->DeleteSelectedObject();
  g_testDesktop->PumpMessages();
  ExpectTheWindowsShowOnlyTheWorld();
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(UseTheScene(folder.Path("saved.x")));
}

std::string Fixture(const char* name) { return std::string(VOREVER_FIXTURES) + "/" + name; }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DeletionSweepTest,
    ::testing::Values(SDeletionFixture{"skin", Fixture("skin_two_bones.x"), false, true, true},
                      SDeletionFixture{"ship", Fixture("ship_sets.x"), false, false, false},
                      SDeletionFixture{"shared", Fixture("shared_materials.x"), true, false, false},
                      SDeletionFixture{"cube", std::string(VOREVER_TESTDATA) + "/3ds/RotatingCube.3DS", false,
                                       false, false},
                      // Two meshes of a .3ds file that refer to the one
                      // material the import made of the file's.
                      SDeletionFixture{"shared_3ds", Fixture("3ds/two_meshes_one_material.3ds"), false, false, false},
                      // A list that gives each face its material.
                      SDeletionFixture{"two_materials", Fixture("mesh_cube_two_materials.x"), true, false, false}),
    [](const ::testing::TestParamInfo<SDeletionFixture>& info) { return std::string(info.param.name); });

}  // namespace
