// The batch document's reduction: the scene's frame tree is copied with every
// X-file or Direct3D mesh made a connectivity mesh, the copy is reduced on the
// job towards one target for all, copied back into meshes of the scene's
// kind, and each reduced mesh takes the place of its source.
#include <dx_thread.h>
#include <job_threads.h>
#include <rmxfguid.h>
#include <xskinexp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <unordered_set>
#include <vector>

#include "basemesh.h"
#include "batchmode.h"
#include "dxmesh.h"
#include "dxwindoweddevice.h"
#include "frame.h"
#include "frame_walk.h"
#include "geo_mesh.h"
#include "material.h"
#include "mesh.h"
#include "objectlock.h"
#include "qorcommon.h"
#include "texturefile.h"
#include "xfiletemplates.h"

namespace {

struct SMeshPlace {
  CXFileDataObject* parent;
  CXFileDataObject* mesh;
};

// An X-file mesh or a Direct3D mesh.
bool IsSceneMesh(CXFileDataObject* object) {
  return object->IsATemplateGUID(&TID_D3DRMMesh) || IsBaseMeshOfType(object, eBaseMeshTypeDXMesh);
}

bool IsSkinned(CXFileDataObject* mesh) {
  return mesh->GetChildXfileDataObject(&DXFILEOBJ_SkinWeights, false, true) != nullptr;
}

// The meshes that frames below object own, each once. A skinned mesh is
// left as it is: its skin weights name vertices that the reduction removes.
void CollectMeshes(CXFileDataObject* object, std::vector<SMeshPlace>& places) {
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (!child || child->IsDeleted() || entry->GetChildObjectType() != eOwnedChild) continue;
    if (child->IsAFrame()) {
      CollectMeshes(child, places);
    } else if (IsSceneMesh(child) && !IsSkinned(child)) {
      places.push_back({object, child});
    }
  }
}

// The connectivity copies of the conversion, or of its skinned meshes only.
std::vector<CGeoMesh*> ConnectivityCopies(CDataObjectMap& toGeo, bool skinnedOnly) {
  std::vector<CGeoMesh*> copies;
  for (POSITION pos = toGeo.GetStartPosition(); pos;) {
    CXFileDataObject *source = nullptr, *copy = nullptr;
    toGeo.GetNextAssoc(pos, source, copy);
    if (!IsBaseMeshOfType(copy, eBaseMeshTypeGeoMesh)) continue;
    if (skinnedOnly && !(IsSceneMesh(source) && IsSkinned(source))) continue;
    copies.push_back(static_cast<CGeoMesh*>(copy));
  }
  return copies;
}

// Adds the seconds from its making to its end, or to Next, to a step's
// figure; Next starts the following step.
class CStepTimer {
 public:
  explicit CStepTimer(double* step) : m_step(step), m_start(std::chrono::steady_clock::now()) {}
  CStepTimer(const CStepTimer&) = delete;
  CStepTimer& operator=(const CStepTimer&) = delete;
  ~CStepTimer() { Next(nullptr); }
  void Next(double* step) {
    const auto now = std::chrono::steady_clock::now();
    if (m_step) *m_step += std::chrono::duration<double>(now - m_start).count();
    m_step = step;
    m_start = now;
  }

 private:
  double* m_step;
  std::chrono::steady_clock::time_point m_start;
};

// The material list of a mesh as its file gave it (not one made only to
// draw the mesh), or NULL.
CMeshMaterialList* OwnMaterialList(CXFileDataObject* mesh) {
  auto* list = static_cast<CMeshMaterialList*>(mesh->GetChildXfileDataObject(&TID_D3DRMMeshMaterialList, false, true));
  return list && !list->IsDrawingDefault() ? list : nullptr;
}

// The Material children of a list, in list order, each with whether the list
// owns it.
std::vector<std::pair<CMaterial*, bool>> ListMaterials(CMeshMaterialList* list) {
  std::vector<std::pair<CMaterial*, bool>> materials;
  if (!list) return materials;
  CObjectLock lock(list, false);
  CChildObjectList& entries = list->GetChildObjectList();
  for (POSITION pos = entries.GetHeadPosition(); pos;) {
    CChildObject* entry = entries.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (child && !child->IsDeleted() && child->IsATemplateGUID(&TID_D3DRMMaterial))
      materials.push_back({static_cast<CMaterial*>(child), entry->GetChildObjectType() == eOwnedChild});
  }
  return materials;
}

bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// Whether copy is a copy of material as the write-back makes one: the same
// name, colours, power and texture file.
bool IsCopyOf(CMaterial* copy, CMaterial* material) {
  CTextureFile *a = copy->GetTextureFile(), *b = material->GetTextureFile();
  return SameText(copy->GetName(), material->GetName()) &&
         std::memcmp(copy->GetMaterial(), material->GetMaterial(), sizeof(D3DMATERIAL8)) == 0 &&
         SameText(a ? a->GetFileName() : nullptr, b ? b->GetFileName() : nullptr);
}

// A material that a replaced X-file mesh's list owned, with its copy in the
// list of the reduced mesh.
using SMaterialCopies = std::vector<std::pair<CMaterial*, CMaterial*>>;

// Pairs each material that the source's list owns with its own copy in the
// reduced X-file mesh's list, whatever their places; equal materials are
// alike, so each copy is taken once, the first that fits. False when a
// material has no copy. A Direct3D mesh has no copies: it takes the list.
bool PairWithCopies(CXFileDataObject* source, CXFileDataObject* reduced, SMaterialCopies& copies) {
  copies.clear();
  if (!reduced->IsATemplateGUID(&TID_D3DRMMesh)) return true;
  const auto before = ListMaterials(OwnMaterialList(source));
  auto after = ListMaterials(OwnMaterialList(reduced));
  for (const auto& entry : before) {
    CMaterial* material = entry.first;
    if (!entry.second) continue;
    auto copy = std::find_if(after.begin(), after.end(), [material](const std::pair<CMaterial*, bool>& candidate) {
      return candidate.first && candidate.second && IsCopyOf(candidate.first, material);
    });
    if (copy == after.end()) return false;
    copies.push_back({material, copy->first});
    copy->first = nullptr;
  }
  return true;
}

// The materials that the source owned take the places of their copies in
// the reduced X-file mesh (in its list, its array of materials and its
// vertex groups), and the copies go. What referred to them, in the scene or
// in the reduced meshes, still does: they stay shared, and no reference is
// left to a material freed with its source.
void TakeOverMaterials(CXFileDataObject* source, CMesh* reduced, const SMaterialCopies& copies) {
  if (copies.empty()) return;
  CMeshMaterialList* sourceList = OwnMaterialList(source);
  CMeshMaterialList* list = OwnMaterialList(reduced);
  for (const auto& [material, copy] : copies) {
    sourceList->DetachChild(nullptr, material, false);
    {
      CObjectLock lock(list, false);
      CChildObjectList& entries = list->GetChildObjectList();
      for (POSITION pos = entries.GetHeadPosition(); pos;) {
        CChildObject* entry = entries.GetNext(pos);
        if (entry->GetXfileDataObject() == copy) entry->SetXfileDataObject(material);
      }
    }
    for (DWORD g = 0; g < reduced->GetMeshVerticesGroupCount(); ++g) {
      CMeshVerticesGroup& group = reduced->GetMeshVerticesGroup()[g];
      if (group.GetMaterial() == copy) {
        group.SetMaterial(material);
        reduced->NotePointerHold(material);
      }
    }
    delete copy;
  }
  reduced->SetMaterialsArray();
}

// A Direct3D mesh written back has its materials as Direct3D ones only,
// named after the Material objects of its source's list that they are: it
// takes over that list with the material objects, which other meshes may
// refer to and which name its materials.
void TakeOverMaterialList(CXFileDataObject* source, CDXMesh* reduced) {
  CMeshMaterialList* list = OwnMaterialList(source);
  if (!list || OwnMaterialList(reduced)) return;
  EChildObjectType type = eOwnedChild;
  if (!source->DetachChild(&type, list, false)) return;
  // Not taken, it goes back to the source, or, owned and refused there too,
  // goes.
  if (reduced->AddChildObject(type, list, false) || source->AddChildObject(type, list, false)) return;
  if (type == eOwnedChild) delete list;
}

bool CountTriangles(CGeoMesh* geo, DWORD& triangles, CDXThread* thread) {
  triangles = 0;
  for (DWORD i = 0; i < geo->GetMaterialsCount(); ++i) {
    DWORD count = 0;
    if (!geo->GetGeoMeshTriangles(i)->GetTrianglesCount(count, thread)) return false;
    triangles += count;
  }
  return true;
}

}  // namespace

REDUCTIONOPTIONS BatchReductionOptions(const SBatchOptions& options) {
  CONFIGFILE settings;
  if (!ReadConfigFile(settings)) SetDefaultConfigData(settings);
  REDUCTIONOPTIONS reduction{};
  reduction.reductionPercent = options.reducePercent;
  reduction.allowMidpoint = options.midpoint >= 0 ? options.midpoint : settings.bAllowMidpoint;
  reduction.maxNormalAngle = options.maxNormalAngle >= 0 ? options.maxNormalAngle : settings.fMaxNormalAngle;
  reduction.maxAreaChangePercent =
      options.maxAreaChangePercent >= 0 ? options.maxAreaChangePercent : settings.fMaxAreaChangePercent;
  reduction.faceAreaFactor = options.faceAreaFactor >= 0 ? options.faceAreaFactor : settings.fFaceAreaFactor;
  reduction.connectivityNeverShown = 1;  // the batch never shows its connectivity meshes
  return reduction;
}

bool CBatchDocument::ReduceTrianglesCount(CFrame* frame, REDUCTIONOPTIONS* options, CDXThread* thread) {
  m_failureText.Empty();
  m_reductionSteps = {};
  auto* job = dynamic_cast<CFrameReductionThread*>(thread);
  if (!frame || !job) {
    m_failureText = "the reduction needs a frame and its job";
    return false;
  }

  // The build's, the contraction's and the write-back's seconds. Declared
  // first, it also counts the dropping of the connectivity meshes, which
  // goes last.
  CStepTimer step(&m_reductionSteps.build);
  // The builds count the connectivity meshes' elements on the job; their
  // triangles are the job's starting count.
  m_reductionStage.store(kBuildingStage, std::memory_order_release);
  job->SetThreadOutputVerticesCount(0);
  job->SetThreadOutputTrianglesCount(0, 0.0f);
  job->SetThreadOutputHalfEdgesCount(0);
  job->SetThreadOutputEdgesCount(0, 0.0f);
  // The X-file meshes reduced here are replaced by their reduced copies:
  // their builds free them.
  std::vector<SMeshPlace> places;
  CollectMeshes(frame, places);
  std::vector<CXFileDataObject*> released;
  for (const SMeshPlace& place : places) {
    if (!place.mesh->IsATemplateGUID(&TID_D3DRMMesh)) continue;
    static_cast<CMesh*>(place.mesh)->SetReplacedByReducedCopy(true);
    released.push_back(place.mesh);
  }
  auto geoFrame = std::make_unique<CFrame>();
  CDataObjectMap toGeo;
  if (!geoFrame->InitializeShell(frame) ||
      !geoFrame->InitializeConnectivityMeshFrame(frame, nullptr, toGeo, options, thread)) {
    m_failureText = "the scene cannot be made connectivity meshes";
    return false;
  }
  // A marked mesh whose connectivity copy has vertices freed its faces and
  // vertices in the build: it must be replaced by the copy written back, or
  // the reduction fails. One whose copy has none is kept as it is.
  std::erase_if(released, [&toGeo](CXFileDataObject* mesh) {
    CXFileDataObject* geo = nullptr;
    return !toGeo.Lookup(mesh, geo) || !IsBaseMeshOfType(geo, eBaseMeshTypeGeoMesh) ||
           !static_cast<CGeoMesh*>(geo)->GetOriginalCurrentVerticesCount();
  });
  // The counters fall from here on. The store publishes the build's counts
  // with the new stage; the fence orders the stage before every later
  // counter change, for the readers of GetReductionStage.
  m_reductionStage.store(kReducingStage, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_release);
  for (CGeoMesh* skinned : ConnectivityCopies(toGeo, true)) {
    DWORD triangles = 0;
    if (!CountTriangles(skinned, triangles, thread)) {
      m_failureText = "the reduction was stopped or failed";
      return false;
    }
    job->DecreaseThreadOutputTrianglesCount(triangles, 0.0f);
    skinned->DeleteContent(false);
  }
  job->SetInputTrianglesCount(job->GetCurrentThreadOutputTrianglesCount());

  step.Next(&m_reductionSteps.contraction);
  if (!geoFrame->ReduceTrianglesCount(options, thread)) {
    m_failureText = "the reduction was stopped or failed";
    return false;
  }
  step.Next(&m_reductionSteps.writeBack);

  // The connectivity meshes are dropped once written back: their edges go
  // before the written meshes take room.
  for (CGeoMesh* geo : ConnectivityCopies(toGeo, false)) geo->ReleaseEdges();
  // Written back without the job, whose counters keep the reduced count,
  // into meshes of the kind that the scene was loaded with.
  auto reduced = std::make_unique<CFrame>();
  CDataObjectMap toMesh;
  bool written = reduced->InitializeShell(geoFrame.get());
  if (written && frame->GetFrameType() == CFrame::eDXMeshFrame) {
    DWORD vertices = 0, faces = 0;
    IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;
    written = reduced->InitializeDXMeshFrame(geoFrame.get(), toMesh, vertices, faces, device, options, nullptr);
  } else if (written) {
    written = reduced->InitializeRetainedModeMeshFrame(geoFrame.get(), nullptr, toMesh, nullptr, options, nullptr);
  }
  if (!written) {
    m_failureText = "the reduced meshes cannot be written back";
    return false;
  }

  // Each reduced mesh takes the place of its source, with the materials that
  // its source owned; the references to the sources move to the copies
  // before the sources go. A mesh whose materials cannot all go with it
  // is known before anything changes.
  toMesh.SetAt(geoFrame.get(), reduced.get());
  struct SReplacement {
    SMeshPlace place;
    CXFileDataObject* mesh;
    CXFileDataObject* owner;
    SMaterialCopies materials;
  };
  auto isReleased = [&released](CXFileDataObject* mesh) {
    return std::find(released.begin(), released.end(), mesh) != released.end();
  };
  std::vector<SReplacement> replacements;
  for (const SMeshPlace& place : places) {
    CXFileDataObject *geo = nullptr, *mesh = nullptr, *owner = nullptr;
    SMaterialCopies materials;
    if (!toGeo.Lookup(place.mesh, geo) || !toMesh.Lookup(geo, mesh) ||
        !toMesh.Lookup(static_cast<CGeoMesh*>(geo)->GetParentFrame(), owner) ||
        !PairWithCopies(place.mesh, mesh, materials)) {
      if (!isReleased(place.mesh)) continue;
      m_failureText = "the reduced meshes cannot be written back";
      return false;
    }
    replacements.push_back({place, mesh, owner, std::move(materials)});
  }
  CDataObjectMap replaced;
  std::vector<SMeshPlace> sources;
  for (const SReplacement& replacement : replacements) {
    const SMeshPlace& place = replacement.place;
    if (!replacement.owner->DetachChild(nullptr, replacement.mesh, false)) {
      if (!isReleased(place.mesh)) continue;
      m_failureText = "the reduced meshes cannot be written back";
      return false;
    }
    // Taken before it takes anything of its source: one refused goes alone.
    if (!place.parent->AddChildObject(eOwnedChild, replacement.mesh, false)) {
      delete replacement.mesh;
      m_failureText = "the reduced meshes cannot be written back";
      return false;
    }
    if (replacement.mesh->IsATemplateGUID(&TID_D3DRMMesh))
      TakeOverMaterials(place.mesh, static_cast<CMesh*>(replacement.mesh), replacement.materials);
    else if (IsBaseMeshOfType(replacement.mesh, eBaseMeshTypeDXMesh))
      TakeOverMaterialList(place.mesh, static_cast<CDXMesh*>(replacement.mesh));
    replaced.SetAt(place.mesh, replacement.mesh);
    sources.push_back(place);
  }
  frame->SubstituteReferences(replaced, thread);
  // What the sources still own goes with them: a reduced mesh lets go of
  // what it took over of it (the Material object that named a material, of
  // a list that stayed with its source).
  std::unordered_set<CXFileDataObject*> owned;
  for (const SMeshPlace& place : sources) CollectOwned(place.mesh, owned);
  const CDataObjectSet gone(owned.begin(), owned.end());
  for (const SReplacement& replacement : replacements)
    if (auto* holder = dynamic_cast<CDataObjectHolder*>(replacement.mesh)) holder->LetGoOf(gone);
  for (const SMeshPlace& place : sources) place.parent->DeleteDirectChildObject(place.mesh, false);
  try {
    frame->ComputeBoundingObjectsHierarchy(false, false, false);
  } catch (const char* message) {
    m_failureText = message + 1;
    return false;
  }
  return true;
}
