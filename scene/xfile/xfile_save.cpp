// Writing a frame's content into a .x file.
#include <appfiles.h>
#include <dx_thread.h>
#include <dxerr8.h>
#include <rmxfguid.h>
#include <tracelog.h>
#include <xskinexp.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "basemesh.h"
#include "dxmesh.h"
#include "frame.h"
#include "material.h"
#include "meshparts.h"
#include "savenames.h"
#include "skinweights.h"
#include "walkstop.h"
#include "xfile.h"
#include "xfiletemplates.h"

namespace {

// A failed step: its message, the result code that made it fail, and the
// system's reason when a file could not be made or written.
struct SSaveFailure {
  const char* message;
  HRESULT result;
  int systemError = 0;
};

// A step that failed to write the file (a full disk, a file-size limit)
// says so, whatever the step.
void Check(HRESULT hr, const char* message) {
  if (!FAILED(hr)) return;
  const int systemError = GetXFileFailure().systemError;
  throw SSaveFailure{systemError ? "Error: The saved file could not be written to the disk." : message, hr, systemError};
}

// The pause point of a save: a save pauses with the jobs; false once its
// job is told to stop (its document closing), when the save is given up:
// its part is removed and the file it was to replace stays as it was.
bool PausePoint(CDXThread* thread) { return !thread || thread->WaitForThreadPlayingEvent(); }

// What a save given up for its job's stop says.
constexpr char kSaveStopped[] = "Info: The save was stopped before its end.";

// Locks an object for the scope (the object's own rule: a job waits).
class CScopedObjectLock {
 public:
  explicit CScopedObjectLock(CXFileDataObject* object) : m_object(object) { m_object->Lock(); }
  ~CScopedObjectLock() { m_object->Unlock(); }
  CScopedObjectLock(const CScopedObjectLock&) = delete;
  CScopedObjectLock& operator=(const CScopedObjectLock&) = delete;

 private:
  CXFileDataObject* m_object;
};

// Whether a locked child is written (owned) or named (referenced) below its
// parent: not when it is marked deleted, nor a frame that the program made.
bool IsSavedChild(CXFileDataObject* child) {
  return !child->IsDeleted() && !(child->IsAFrame() && !static_cast<CFrame*>(child)->IsOriginalFrame());
}

// Whether a child of the saved frame becomes a top-level object of the file:
// as a saved child, but for the frame's transform, which is left out.
bool IsSavedTopLevelObject(CXFileDataObject* object) {
  CScopedObjectLock lock(object);
  return IsSavedChild(object) && !object->IsATemplateGUID(&TID_D3DRMFrameTransformMatrix);
}

bool IsAnyOf(const CXFileDataObject* object, std::initializer_list<const GUID*> guids) {
  for (const GUID* guid : guids)
    if (object->IsATemplateGUID(guid)) return true;
  return false;
}

// Whether the mesh owns a material list that owns the material.
bool HoldsMaterial(CXFileDataObject* mesh, const CXFileDataObject* material) {
  CChildObjectList& children = mesh->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* list = entry->GetXfileDataObject();
    if (!list || entry->GetChildObjectType() != eOwnedChild || !list->IsATemplateGUID(&TID_D3DRMMeshMaterialList))
      continue;
    CChildObjectList& materials = list->GetChildObjectList();
    for (POSITION at = materials.GetHeadPosition(); at;) {
      CChildObject* held = materials.GetNext(at);
      if (held->GetChildObjectType() == eOwnedChild && held->GetXfileDataObject() == material) return true;
    }
  }
  return false;
}

using CObjectPointers = std::unordered_set<const CXFileDataObject*>;

// Calls visit(material, held) for each material that a Direct3D mesh's
// writer writes under the name of its Material object, in their order: its
// materials, then the stand-ins past them that it shares with other meshes
// (sharedStandIns); held when a list that the mesh owns holds it.
template <class Visit>
void ForEachNamedMaterial(CXFileDataObject* object, const CObjectPointers& sharedStandIns, Visit visit) {
  if (!IsBaseMeshOfType(object, eBaseMeshTypeDXMesh)) return;
  auto* mesh = static_cast<CDXMesh*>(object);
  if (!mesh->GetMesh()) return;
  const DWORD count = mesh->HasDefaultMaterialsOnly() ? 0 : mesh->GetMaterialsCount();
  if (mesh->GetMaterialObjectsCount() < count) return;
  const DWORD places = count + mesh->GetWrittenStandInsCount(
                                   [&](const CMaterial* standIn) { return sharedStandIns.count(standIn) != 0; });
  for (DWORD i = 0; i < places; ++i)
    if (CMaterial* material = mesh->GetMaterialObject(i)) visit(material, HoldsMaterial(mesh, material));
}

// A Direct3D mesh that writes stand-ins after its materials, as the save
// plan finds it.
struct SStandInMesh {
  CDXMesh* mesh;
  // The stand-ins it could write, in their places.
  std::vector<const CXFileDataObject*> standIns;
  // The material list that it took its Material objects from, when it holds
  // them as the mesh does; whether the mesh owns it.
  CXFileDataObject* list = nullptr;
  bool ownsList = false;
  // What its writer would write as its list: the count of its materials,
  // each material's values, texture name and Material object, and the
  // attribute of each face in the order in which the faces are written.
  std::string written;
};

// The material list of a Direct3D mesh whose Material objects it holds in
// their places (the last list, as the mesh takes it); NULL when none does.
CXFileDataObject* MaterialListOf(CDXMesh* mesh, bool& owned) {
  CXFileDataObject* found = nullptr;
  CChildObjectList& children = mesh->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (child && !child->IsDeleted() && child->IsATemplateGUID(&TID_D3DRMMeshMaterialList)) {
      found = child;
      owned = entry->GetChildObjectType() == eOwnedChild;
    }
  }
  if (!found) return nullptr;
  auto* list = static_cast<CMeshMaterialList*>(found);
  DWORD place = 0;
  POSITION pos = list->GetChildHeadPosition();
  for (CMaterial* material = list->GetNextMaterial(pos); material; material = list->GetNextMaterial(pos), ++place)
    if (place >= mesh->GetMaterialObjectsCount() || mesh->GetMaterialObject(place) != material) return nullptr;
  return place == mesh->GetMaterialObjectsCount() ? found : nullptr;
}

// What the writer of a locked Direct3D mesh that writes no stand-in writes
// as its material list, as bytes to compare.
std::string WrittenMaterialList(CDXMesh* mesh) {
  std::string bytes;
  auto add = [&bytes](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
  const DWORD count = mesh->GetMaterialsCount();
  add(&count, sizeof count);
  for (DWORD i = 0; i < count; ++i) {
    const D3DXMATERIAL& material = mesh->GetMaterials()[i];
    add(&material.MatD3D, sizeof material.MatD3D);
    const char* texture = material.pTextureFilename ? material.pTextureFilename : "";
    bytes.append(texture, std::strlen(texture) + 1);
  }
  for (DWORD i = 0; i < mesh->GetMaterialObjectsCount(); ++i) {
    const CMaterial* object = mesh->GetMaterialObject(i);
    add(&object, sizeof object);
  }
  ID3DXMesh* d3dx = mesh->GetMesh();
  const DWORD faces = d3dx->GetNumFaces();
  add(&faces, sizeof faces);
  DWORD* attributes = nullptr;
  if (faces && SUCCEEDED(d3dx->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
    add(attributes, sizeof(DWORD) * faces);
    d3dx->UnlockAttributeBuffer();
  }
  return bytes;
}

// Finds, in the order of a walk, the Direct3D meshes below object that could
// write stand-ins after their materials: each object once, through owned
// entries and references alike, a mesh under its lock only while its
// materials are read (the walk holds no lock of its own, as the other walks
// of the plan).
void FindStandInMeshes(CXFileDataObject* object, CObjectPointers& visited, std::vector<SStandInMesh>& meshes) {
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (!child || !visited.insert(child).second) continue;
    {
      CScopedObjectLock lock(child);
      if (!IsSavedChild(child)) continue;
      if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
        auto* mesh = static_cast<CDXMesh*>(child);
        if (mesh->GetMesh() && !mesh->HasDefaultMaterialsOnly()) {
          const DWORD first = mesh->GetMaterialsCount();
          const DWORD standIns = mesh->GetWrittenStandInsCount([](const CMaterial*) { return true; });
          if (standIns) {
            SStandInMesh found{mesh, {}, nullptr, false, WrittenMaterialList(mesh)};
            for (DWORD i = first; i < first + standIns; ++i) found.standIns.push_back(mesh->GetMaterialObject(i));
            found.list = MaterialListOf(mesh, found.ownsList);
            meshes.push_back(std::move(found));
          }
        }
      }
    }
    FindStandInMeshes(child, visited, meshes);
  }
}

// The material list that Direct3D meshes share: one of them writes it, the
// others name it.
struct SSharedList {
  CXFileDataObject* list;
  const CXFileDataObject* holder;
};
using CSharedLists = std::unordered_map<const CXFileDataObject*, SSharedList>;

// A load makes a stand-in for each list that lacks a material its faces
// name, so that Direct3D meshes that share a stand-in took it from a list
// they shared. Where each of them would write the same list (the same
// materials, the same attribute of each face), the list is written once,
// within the mesh that holds it or else the first, and the others name it
// (sharedLists): a load makes one stand-in for it again. Where they would
// not (a mesh changed since), the stand-ins that more than one of them
// writes after its materials are written once, as any material they share,
// and named by each of them (sharedStandIns).
void PlanStandIns(CFrame* frame, CObjectPointers& sharedStandIns, CSharedLists& sharedLists) {
  CObjectPointers visited{frame};
  std::vector<SStandInMesh> meshes;
  FindStandInMeshes(frame, visited, meshes);
  // The meshes joined by the stand-ins they share, each group named by its
  // first mesh.
  std::vector<size_t> group(meshes.size());
  std::unordered_map<const CXFileDataObject*, size_t> firstNamer;
  std::unordered_map<const CXFileDataObject*, int> namers;
  auto root = [&group](size_t m) {
    while (group[m] != m) m = group[m] = group[group[m]];
    return m;
  };
  for (size_t m = 0; m < meshes.size(); ++m) {
    group[m] = m;
    for (const CXFileDataObject* standIn : meshes[m].standIns) {
      ++namers[standIn];
      const auto [first, added] = firstNamer.emplace(standIn, m);
      if (!added) {
        const size_t a = root(first->second), b = root(m);
        group[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  std::unordered_map<size_t, std::vector<size_t>> groups;
  for (size_t m = 0; m < meshes.size(); ++m) groups[root(m)].push_back(m);
  for (const auto& [first, members] : groups) {
    if (members.size() < 2) continue;
    const SStandInMesh& lead = meshes[first];
    const bool same = lead.list && std::all_of(members.begin(), members.end(), [&](size_t m) {
      return meshes[m].list == lead.list && meshes[m].written == lead.written;
    });
    if (same) {
      const CXFileDataObject* holder = lead.mesh;
      for (size_t m : members)
        if (meshes[m].ownsList) holder = meshes[m].mesh;
      for (size_t m : members) sharedLists[meshes[m].mesh] = SSharedList{lead.list, holder};
      continue;
    }
    for (size_t m : members)
      for (const CXFileDataObject* standIn : meshes[m].standIns)
        if (namers[standIn] > 1) sharedStandIns.insert(standIn);
  }
}

}  // namespace

// What a save writes, and in which order.
struct CXFile::SSavePlan {
  // The stand-ins that Direct3D meshes share, and the material lists that
  // they share, by mesh (PlanStandIns).
  CObjectPointers sharedStandIns;
  CSharedLists sharedLists;
  CObjectPointers meshWrittenLists;
  // The top-level objects of the file, in the order they are written.
  std::vector<CXFileDataObject*> order;
  // The objects written as top-level objects of their own: where the
  // hierarchy owns one, a reference to it is written in its place.
  std::unordered_set<const CXFileDataObject*> onItsOwn;
  // The references (referrer, target) that no order puts after their target.
  std::set<std::pair<const CXFileDataObject*, const CXFileDataObject*>> leftOut;

  bool IsOnItsOwn(const CXFileDataObject* object) const { return onItsOwn.count(object) != 0; }
  // The list that the Direct3D mesh shares with others, NULL when none.
  const SSharedList* SharedListOf(const CXFileDataObject* mesh) const {
    const auto found = sharedLists.find(mesh);
    return found == sharedLists.end() ? nullptr : &found->second;
  }
  bool LeavesOut(const CXFileDataObject* referrer, const CXFileDataObject* target) const {
    return leftOut.count({referrer, target}) != 0;
  }
};

// An object written, or a reference (referrer: the object that writes it).
struct CXFile::SWrittenEvent {
  CXFileDataObject* object;
  CXFileDataObject* referrer = nullptr;
  // The Direct3D mesh that writes the object through its mesh writer.
  CXFileDataObject* holder = nullptr;
};

bool CXFile::ContainsPM(CXFileDataObject* object) {
  if (IsAnyOf(object, {&DXFILEOBJ_PMInfo, &DXFILEOBJ_PMAttributeRange, &DXFILEOBJ_PMVSplitRecord, &DXFILEOBJ_FVFData}))
    return true;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    if (!entry->IsReference() && entry->GetXfileDataObject() && ContainsPM(entry->GetXfileDataObject())) return true;
  }
  return false;
}

bool CXFile::IsWrittenObject(CXFileDataObject* object, CXFileDataObject* parent) {
  if (IsAnyOf(object, {&TID_DXFILEHeader, &TID_D3DRMFrame, &TID_D3DRMFrameTransformMatrix, &TID_D3DRMMesh,
                       &TID_D3DRMAnimationSet, &TID_D3DRMAnimation, &TID_D3DRMAnimationOptions, &TID_D3DRMAnimationKey,
                       &DXFILEOBJ_XSkinMeshHeader}))
    return true;
  if (object->IsATemplateGUID(&GUID_BaseMesh)) return IsBaseMeshOfType(object, eBaseMeshTypeDXMesh);
  if (object->IsATemplateGUID(&DXFILEOBJ_SkinWeights)) return static_cast<CSkinWeights*>(object)->GetWeightsCount() > 0;
  // The parts of an X-file mesh are written with it, or on their own when
  // the saved hierarchy only refers to them (meshes may share a material
  // list); a Direct3D mesh writes its own through the mesh writer. A
  // material list that the mesh made for its drawing was not in the file and
  // is not written.
  if (object->IsATemplateGUID(&TID_D3DRMMeshMaterialList) &&
      static_cast<CMeshMaterialList*>(object)->IsDrawingDefault())
    return false;
  if (IsAnyOf(object, {&TID_D3DRMMeshNormals, &TID_D3DRMMeshTextureCoords, &TID_D3DRMMeshMaterialList,
                       &TID_D3DRMMeshVertexColors, &TID_D3DRMMeshFaceWraps}))
    return !parent || parent->IsATemplateGUID(&TID_D3DRMMesh);
  // A material is written in a written material list, a texture name in its
  // material, either on its own when the saved hierarchy only refers to it.
  if (object->IsATemplateGUID(&TID_D3DRMMaterial))
    return !parent || parent->IsATemplateGUID(&TID_D3DRMMeshMaterialList);
  if (object->IsATemplateGUID(&TID_D3DRMTextureFilename))
    return !parent || parent->IsATemplateGUID(&TID_D3DRMMaterial);
  DEBUG_TRACE("\nInfo: X file object not saved.");
  return false;
}

bool CXFile::CreateDataMap(CXFileDataObject* object, CObjectSet& owned) {
  CWalkStopPoint::Pass();
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    // Only owned entries are followed: every object is reached once.
    if (!child || entry->IsReference()) continue;
    if (!CreateDataMap(child, owned)) return false;
    owned.SetAt(child, 0);
  }
  return true;
}

bool CXFile::CreateReferencesList(CXFileDataObject* object, CObjectList& references, CObjectSet& owned,
                                  CObjectSet& seen) {
  CWalkStopPoint::Pass();
  // A reference names its target: a target without a name gets one. A
  // target that the hierarchy does not own is listed once, after the
  // objects it refers to.
  auto giveName = [](CXFileDataObject* target) {
    if (!target->GetName() || !*target->GetName()) {
      CString name(target->GetTemplateName());
      SetUniqueName(name);
      target->SetName(const_cast<char*>(static_cast<LPCSTR>(name)), false);
    }
  };
  auto refer = [&](CXFileDataObject* target) {
    giveName(target);
    WORD unused = 0;
    if (owned.Lookup(target, unused) || seen.Lookup(target, unused)) return true;
    seen.SetAt(target, 0);
    if (!CreateReferencesList(target, references, owned, seen)) return false;
    references.AddTail(target);
    return true;
  };
  // A material list that Direct3D meshes share is named by all but the one
  // that writes it.
  if (const SSharedList* shared = m_savePlan->SharedListOf(object)) giveName(shared->list);
  // The materials that a Direct3D mesh's writer names by reference.
  bool ok = true;
  ForEachNamedMaterial(object, m_savePlan->sharedStandIns, [&](CMaterial* material, bool held) {
    if (ok && !held) ok = refer(material);
  });
  if (!ok) return false;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (!child) continue;
    if (!entry->IsReference()) {
      if (!CreateReferencesList(child, references, owned, seen)) return false;
      continue;
    }
    // A reference that is not written (a Direct3D mesh writes its own
    // material list) needs no target in the file.
    if (IsWrittenObject(child, object) && !refer(child)) return false;
  }
  return true;
}

void CXFile::ListWritten(CXFileDataObject* object, CXFileDataObject* parent, std::vector<SWrittenEvent>& events) {
  CWalkStopPoint::Pass();
  CScopedObjectLock lock(object);
  if (object->IsDeleted() || !IsWrittenObject(object, parent)) return;
  events.push_back({object});
  // A Direct3D mesh writes the material list that it shares with others
  // within itself, or names it, as a reference of the file.
  if (const SSharedList* shared = m_savePlan->SharedListOf(object)) {
    if (shared->holder == object)
      events.push_back({shared->list, nullptr, object});
    else if (!m_savePlan->LeavesOut(object, shared->list))
      events.push_back({shared->list, object});
  }
  // A Direct3D mesh writes the materials its own lists hold, once each,
  // and names the others by reference.
  std::unordered_set<const CXFileDataObject*> within;
  ForEachNamedMaterial(object, m_savePlan->sharedStandIns, [&](CMaterial* material, bool held) {
    if (held && !m_savePlan->IsOnItsOwn(material) && within.insert(material).second)
      events.push_back({material, nullptr, object});
    else
      events.push_back({material, object});
  });
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (!child) continue;
    CScopedObjectLock childLock(child);
    if (!IsSavedChild(child)) continue;
    if (entry->GetChildObjectType() == eOwnedChild) {
      if (!m_savePlan->IsOnItsOwn(child))
        ListWritten(child, object, events);
      else if (IsWrittenObject(child, object))
        events.push_back({child, object});
    } else if (entry->IsReference() && IsWrittenObject(child, object) && !m_savePlan->LeavesOut(object, child)) {
      events.push_back({child, object});
    }
  }
}

void CXFile::PlanSave(CFrame* frame, const CObjectList& references, SSavePlan& plan) {
  std::vector<CXFileDataObject*> onItsOwn, children;
  for (POSITION pos = references.GetHeadPosition(); pos;) {
    CXFileDataObject* object = references.GetNext(pos);
    if (plan.onItsOwn.insert(object).second) onItsOwn.push_back(object);
  }
  CChildObjectList& entries = frame->GetChildObjectList();
  for (POSITION pos = entries.GetHeadPosition(); pos;) {
    CXFileDataObject* object = entries.GetNext(pos)->GetXfileDataObject();
    if (object && !plan.IsOnItsOwn(object) && IsSavedTopLevelObject(object)) children.push_back(object);
  }
  const std::unordered_set<const CXFileDataObject*> topLevel(children.begin(), children.end());
  // Objects that can be written on their own as they are written within
  // another, and load again the same: the parts of meshes and materials.
  auto canStandAlone = [&](CXFileDataObject* object) {
    CScopedObjectLock lock(object);
    return !object->IsDeleted() && !topLevel.count(object) && !plan.meshWrittenLists.count(object) &&
           IsAnyOf(object, {&TID_D3DRMMaterial, &TID_D3DRMMeshMaterialList, &TID_D3DRMMeshNormals,
                            &TID_D3DRMMeshTextureCoords, &TID_D3DRMMeshVertexColors, &TID_D3DRMMeshFaceWraps,
                            &TID_D3DRMTextureFilename}) &&
           IsWrittenObject(object, nullptr);
  };
  for (;;) {
    // What each top-level object writes, and where each object is written.
    std::vector<CXFileDataObject*> units(onItsOwn);
    units.insert(units.end(), children.begin(), children.end());
    plan.leftOut.clear();
    std::vector<std::vector<SWrittenEvent>> events(units.size());
    struct SPlace {
      size_t unit, index;
    };
    std::unordered_map<const CXFileDataObject*, SPlace> places;
    for (size_t u = 0; u < units.size(); ++u) {
      ListWritten(units[u], nullptr, events[u]);
      for (size_t i = 0; i < events[u].size(); ++i)
        if (!events[u][i].referrer) places.emplace(events[u][i].object, SPlace{u, i});
    }
    // Each top-level object after those that hold its references' targets,
    // depth first, in their order where nothing asks for another.
    std::vector<CXFileDataObject*> hoisted;
    std::unordered_set<const CXFileDataObject*> hoisting;
    auto misplaced = [&](const SWrittenEvent& event) {
      if (!plan.IsOnItsOwn(event.object) && canStandAlone(event.object)) {
        if (hoisting.insert(event.object).second) hoisted.push_back(event.object);
      } else {
        DEBUG_TRACE("\nInfo: A reference that no order of the file puts after its target is not saved.");
        plan.leftOut.emplace(event.referrer, event.object);
      }
    };
    enum EState : char { eWaiting, eOpen, eDone };
    std::vector<EState> states(units.size(), eWaiting);
    std::vector<size_t> order;
    struct SStep {
      size_t unit, next;
    };
    std::vector<SStep> stack;
    for (size_t first = 0; first < units.size(); ++first) {
      if (states[first] != eWaiting) continue;
      states[first] = eOpen;
      stack.push_back({first, 0});
      while (!stack.empty()) {
        const size_t u = stack.back().unit;
        const size_t k = stack.back().next++;
        if (k == events[u].size()) {
          states[u] = eDone;
          order.push_back(u);
          stack.pop_back();
          continue;
        }
        const SWrittenEvent& event = events[u][k];
        if (!event.referrer) continue;
        const auto found = places.find(event.object);
        if (found == places.end()) {
          misplaced(event);
        } else if (found->second.unit == u) {
          // Written before in the same object (the referrer's ancestor, or
          // an object before it), or after it.
          if (found->second.index > k) misplaced(event);
        } else if (states[found->second.unit] == eOpen) {
          misplaced(event);  // the objects refer to each other
        } else if (states[found->second.unit] == eWaiting) {
          states[found->second.unit] = eOpen;
          stack.push_back({found->second.unit, 0});
        }
      }
    }
    if (hoisted.empty()) {
      plan.order.clear();
      for (size_t u : order) plan.order.push_back(units[u]);
      return;
    }
    for (CXFileDataObject* object : hoisted) {
      plan.onItsOwn.insert(object);
      onItsOwn.push_back(object);
    }
  }
}

void CXFile::AddSaveNames(CXFileDataObject* object, CXFileDataObject* parent, CSaveNames& names) {
  std::vector<SWrittenEvent> events;
  ListWritten(object, parent, events);
  for (const SWrittenEvent& event : events) {
    if (event.referrer) {
      names.AddReferenceTarget(event.object);
      continue;
    }
    if (event.holder)
      names.AddWrittenWithin(event.object, event.holder);
    else
      names.Add(event.object);
    if (event.object->IsATemplateGUID(&DXFILEOBJ_SkinWeights)) {
      CScopedObjectLock lock(event.object);
      names.AddBoneName(static_cast<CSkinWeights*>(event.object)->GetTransformNodeName());
    }
  }
}

bool CXFile::SaveXFrame2(CFrame* frame, char* path, DWORD format, bool saveTemplates, CDXThread* thread) {
  m_failureText.Empty();
  IDirectXFile* file = nullptr;
  IDirectXFileSaveObject* saveObject = nullptr;
  bool ok = true;
  try {
    // Everything below the frame is written under its lock, its sets and
    // animations too.
    lockorder::CExempt walk(lockorder::EExempt::eWalkBelowAFrame);
    // The walks that plan the save (over every object below the frame) see
    // the job's stop, as the writing of the file does.
    const CWalkStopPoint stopPoint(thread);
    CScopedObjectLock frameLock(frame);
    if (frame->IsDeleted()) return true;
    Check(DirectXFileCreate(&file), "Error: DirectXFileCreate failed in CXFile::SaveXfile");
    Check(RegisterXFileTemplates(file), "Error: IDirectXFile::RegisterTemplates() failed in CXFile::SaveXFrame2().");
    if (thread)
      Check(SetXFileStopCheck(file, [thread] { return thread->StopRequested(); }), "Error: SetXFileStopCheck() failed.");
    const HRESULT created = file->CreateSaveObject(path, format, &saveObject);
    if (FAILED(created) && GetXFileFailure().systemError)
      throw SSaveFailure{"Error: The file cannot be made.", created, GetXFileFailure().systemError};
    if (created == DXFILEERR_BADFILETYPE)
      throw SSaveFailure{"Error: The file to replace is not a regular file (a folder, a device or a pipe).", created};
    Check(created, "Error: IDirectXFile::CreateSaveObject() failed.");
    if (saveTemplates)
      Check(saveObject->SaveTemplates(15, g_StandardSaveTemplates), "Error: IDirectXFile::SaveTemplates() failed.");
    Check(saveObject->SaveTemplates(5, g_SkinSaveTemplates), "Error: IDirectXFile::SaveTemplates() failed.");
    if (ContainsPM(frame))
      Check(saveObject->SaveTemplates(4, g_ProgressiveMeshSaveTemplates),
            "Error: IDirectXFile::SaveTemplates() failed.");

    // The plan holds for the whole save, for the hierarchy writer too.
    SSavePlan plan;
    struct SPlanInUse {
      const SSavePlan*& current;
      ~SPlanInUse() { current = nullptr; }
    } planInUse{m_savePlan};
    m_savePlan = &plan;
    PlanStandIns(frame, plan.sharedStandIns, plan.sharedLists);
    for (const auto& [mesh, shared] : plan.sharedLists) plan.meshWrittenLists.insert(shared.list);

    CObjectSet owned, seen;
    owned.InitHashTable(100);
    seen.InitHashTable(50);
    CObjectList references(10);
    if (!CreateDataMap(frame, owned)) throw SSaveFailure{"Error: CreateDataMap() failed.", S_OK};
    if (!CreateReferencesList(frame, references, owned, seen))
      throw SSaveFailure{"Error: CreateReferencesList() failed.", S_OK};
    PlanSave(frame, references, plan);

    // Every object gets its written name before anything is written, so that
    // a reference names its target however far on the target is written.
    CSaveNames names((format & DXFILEFORMAT_TEXT) != 0);
    names.SetSharedStandIns(plan.sharedStandIns);
    // A mesh whose reference to the shared list no order puts after the
    // list writes a list of its own.
    for (const auto& [mesh, shared] : plan.sharedLists)
      if (!plan.LeavesOut(mesh, shared.list)) names.AddSharedList(mesh, shared.list);
    for (CXFileDataObject* object : plan.order) AddSaveNames(object, nullptr, names);
    names.Assign();
    const CSaveNames::CInUse namesInUse(names);

    for (CXFileDataObject* object : plan.order) {
      if (!PausePoint(thread)) throw SSaveFailure{kSaveStopped, S_OK};
      CScopedObjectLock lock(object);
      if (plan.IsOnItsOwn(object) ? !object->IsDeleted() : IsSavedTopLevelObject(object))
        Check(SaveTopLevelObject(object, saveObject, thread), "Error: SaveTopLevelObject() failed.");
    }
    // Only a save that is whole, and on the disk, replaces the file.
    Check(FinishXFileSave(saveObject, TRUE), "Error: The saved file could not be written to the disk.");
  } catch (const SSaveFailure& failure) {
    ok = false;
    if (failure.systemError) {
      // The step, the file that the user named and what the system said,
      // which says more than the result's name.
      CString step(failure.message);
      step.TrimRight('.');
      m_failureText.Format("%s: %s: %s", static_cast<LPCSTR>(step), path,
                           SystemErrorText(failure.systemError).c_str());
    } else {
      CString code;
      if (failure.result != S_OK && failure.result != DXFILEERR_NOMOREOBJECTS)
        code.Format(" (error %s)", DXGetErrorString8A(failure.result));
      m_failureText.Format("%s%s", failure.message, static_cast<LPCSTR>(code));
    }
  } catch (const char* message) {
    // An object that could not be locked (the main thread only tries).
    ok = false;
    m_failureText = message[0] == '\n' ? message + 1 : message;
  }
  // A save given up for its job's stop has not failed.
  if (!ok && thread && thread->StopRequested()) m_failureText = kSaveStopped;
  if (saveObject) {
    // A failed save leaves the file it was to replace as it was.
    if (!ok) FinishXFileSave(saveObject, FALSE);
    SafeRelease2(&saveObject);
  }
  if (file) SafeRelease2(&file);
  return ok;
}

HRESULT CXFile::SaveTopLevelObject(CXFileDataObject* object, IDirectXFileSaveObject* saveObject, CDXThread* thread) {
  IDirectXFileData* data = nullptr;
  HRESULT hr = CreateDataObjectHierarchy(data, object, saveObject, thread);
  if (FAILED(hr)) {
    DEBUG_TRACE("\nError: CXFileDataObject::CreateDataObjectHierarchy() failed.");
    return hr;
  }
  if (data) {
    hr = saveObject->SaveData(data);
    data->Release();
  }
  return hr;
}

HRESULT CXFile::CreateDataObjectHierarchy(IDirectXFileData*& out, CXFileDataObject* object,
                                          IDirectXFileSaveObject* saveObject, CDXThread* thread) {
  struct SWalk {
    CXFile* self;
    IDirectXFileSaveObject* saveObject;
    CDXThread* thread;
    HRESULT Write(IDirectXFileData*& out, CXFileDataObject* object, CXFileDataObject* parent) {
      out = nullptr;
      CScopedObjectLock lock(object);
      if (object->IsDeleted() || !self->IsWrittenObject(object, parent)) return S_OK;
      HRESULT hr = object->Save(saveObject, &out, thread);
      if (FAILED(hr)) return hr;
      if (!out) return S_OK;
      CChildObjectList& children = object->GetChildObjectList();
      for (POSITION pos = children.GetHeadPosition(); pos && SUCCEEDED(hr);) {
        CChildObject* entry = children.GetNext(pos);
        CXFileDataObject* child = entry->GetXfileDataObject();
        if (!child) continue;
        if (!PausePoint(thread)) {
          hr = E_ABORT;
          break;
        }
        CScopedObjectLock childLock(child);
        if (!IsSavedChild(child)) continue;
        const SSavePlan* plan = self->m_savePlan;
        if (entry->GetChildObjectType() == eOwnedChild && plan && plan->IsOnItsOwn(child)) {
          // Written on its own before: named here.
          if (self->IsWrittenObject(child, object)) hr = out->AddDataReference(child->GetSaveName(), nullptr);
        } else if (entry->GetChildObjectType() == eOwnedChild) {
          IDirectXFileData* nested = nullptr;
          hr = Write(nested, child, object);
          if (SUCCEEDED(hr) && nested) hr = out->AddDataObject(nested);
          if (nested) nested->Release();
        } else if (entry->IsReference() && self->IsWrittenObject(child, object) &&
                   !(plan && plan->LeavesOut(object, child))) {
          // Exactly the name the target is written with in this file. A
          // reference is written only where its target would be written:
          // a Direct3D mesh writes its own material list, and a reference to
          // another beside it would give it two.
          hr = out->AddDataReference(child->GetSaveName(), nullptr);
        }
      }
      if (FAILED(hr)) {
        out->Release();
        out = nullptr;
      }
      return hr;
    }
  } walk{this, saveObject, thread};
  return walk.Write(out, object, nullptr);
}
