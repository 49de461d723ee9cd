// A saved .x file loaded again, as X-file or as Direct3D meshes, with the
// Material entries of each mesh's own material list, for tests of what a
// save kept of the materials: their names, colours and sharing.
#pragma once

#include <appoptions.h>
#include <basemesh.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <material.h>
#include <rmxfguid.h>
#include <xfile.h>
#include <xfiledatalist.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CLoadedMaterialLists {
 public:
  struct SEntry {
    CMaterial* material;
    bool owned;  // else a reference to a material held elsewhere
  };

  // The loading mode is set for the load only; a device is made for it when
  // the process has none.
  CLoadedMaterialLists(const std::string& path, bool dxMeshes) {
    if (!g_pWindowedDevice) {
      m_device = std::make_unique<CDXWindowedDevice>();
      EXPECT_EQ(m_device->CreateD3DDevice(nullptr), S_OK);
    }
    m_root.Initialize(nullptr, const_cast<char*>("Read"), CFrame::ePlainFrame, false);
    const BYTE loadDXMeshes = g_appOptions.bLoadDXMeshes;
    g_appOptions.bLoadDXMeshes = dxMeshes ? 1 : 0;
    CXFile file;
    m_loaded = file.LoadXfile(path.c_str(), &m_root, m_world, nullptr, nullptr);
    g_appOptions.bLoadDXMeshes = loadDXMeshes;
    m_failure = static_cast<LPCSTR>(file.GetFailureText());
    if (m_loaded) Collect(&m_root);
  }
  CLoadedMaterialLists(const CLoadedMaterialLists&) = delete;
  CLoadedMaterialLists& operator=(const CLoadedMaterialLists&) = delete;

  bool Loaded() const { return m_loaded; }
  const std::string& Failure() const { return m_failure; }
  // Every mesh by name, with its list's entries in list order (none when it
  // has no list).
  const std::map<std::string, std::vector<SEntry>>& Lists() const { return m_lists; }

  // The diffuse red, green and blue of a material.
  static std::vector<float> Colour(CMaterial* material) {
    const D3DCOLORVALUE& d = material->GetMaterial()->Diffuse;
    return {d.r, d.g, d.b};
  }

 private:
  void Collect(CXFileDataObject* object) {
    CChildObjectList& children = object->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      CXFileDataObject* child = entry->GetXfileDataObject();
      if (!child || entry->IsReference()) continue;
      if (!child->IsATemplateGUID(&TID_D3DRMMesh) && !IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
        Collect(child);
        continue;
      }
      std::vector<SEntry>& list = m_lists[child->GetName() ? child->GetName() : ""];
      CXFileDataObject* materials = child->GetChildXfileDataObject(&TID_D3DRMMeshMaterialList, false, true);
      if (!materials) continue;
      CChildObjectList& entries = materials->GetChildObjectList();
      for (POSITION at = entries.GetHeadPosition(); at;) {
        CChildObject* material = entries.GetNext(at);
        if (material->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMMaterial))
          list.push_back({static_cast<CMaterial*>(material->GetXfileDataObject()), !material->IsReference()});
      }
    }
  }

  // Made before the scene and gone after it.
  std::unique_ptr<CDXWindowedDevice> m_device;
  CFrame m_root;
  CXFileDataList m_world;
  bool m_loaded = false;
  std::string m_failure;
  std::map<std::string, std::vector<SEntry>> m_lists;
};
