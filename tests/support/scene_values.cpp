#include "scene_values.h"

#include <animation.h>
#include <animationkey.h>
#include <appfiles.h>
#include <basemesh.h>
#include <dxcrackfvf.h>
#include <dxfile.h>
#include <dxmesh.h>
#include <frame.h>
#include <frametransformmatrix.h>
#include <headerobject.h>
#include <material.h>
#include <mesh.h>
#include <meshparts.h>
#include <rmxfguid.h>
#include <skinweights.h>
#include <texturefile.h>
#include <xfiledatalist.h>
#include <xskinexp.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch_run.h"

// A text file makes every name an .x identifier; neither form of .x file
// holds an ambient colour; a .3ds file holds colours in 8 bits a channel.
const SRoundTripRoad kTextRoad{"text", DXFILEFORMAT_TEXT, ".x", {true, false, false}};
const SRoundTripRoad kBinaryRoad{"binary", DXFILEFORMAT_BINARY, ".x", {false, false, false}};
const SRoundTripRoad kCompressedRoad{"compressed", DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, ".x",
                                     {false, false, false}};
const SRoundTripRoad k3dsRoad{".3ds", DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, ".3ds", {false, true, true}};

namespace scene_values {
namespace {

// The walk over what a frame holds, in two passes: the first counts how
// often each object is reached, the second writes the values.
class CValuesWriter {
 public:
  explicit CValuesWriter(const SSceneValuesForm& form) : m_form(form) {}

  std::string Write(CFrame* frame) {
    m_counting = true;
    TopLevel(frame);
    m_counting = false;
    m_visited.clear();
    TopLevel(frame);
    return m_text;
  }

 private:
  // The children that the walk goes into. A frame that the program made
  // (a handle, a bounding object) is not part of the scene, and the save
  // leaves it out; neither is the material list that a mesh loaded without
  // one makes for its drawing.
  static bool IsWalked(CXFileDataObject* parent, CXFileDataObject* child) {
    if (!child || child->IsDeleted()) return false;
    // A frame's matrix is written with the frame (the identity when it has
    // none, as it places the frame); the saved frame's own is not saved.
    if (child->IsATemplateGUID(&TID_D3DRMFrameTransformMatrix)) return false;
    if (child->IsAFrame() && !static_cast<CFrame*>(child)->IsOriginalFrame()) return false;
    // Skin weights that weigh no vertex move nothing, and no file keeps
    // them (those of a Direct3D mesh without faces, which keeps no vertices).
    if (child->IsATemplateGUID(&DXFILEOBJ_SkinWeights) && static_cast<CSkinWeights*>(child)->GetWeightsCount() == 0)
      return false;
    if (child->IsATemplateGUID(&TID_D3DRMMeshMaterialList) &&
        static_cast<CMeshMaterialList*>(child)->IsDrawingDefault())
      return false;
    // A Direct3D mesh draws and saves its D3DX mesh, with the normals,
    // texture coordinates, colours and materials that it holds, not the
    // parts that its load read: those stay as the file gave them, and its
    // save writes its own parts from the D3DX mesh (welded, its normals
    // computed). Its materials are written from the D3DX mesh, with the
    // Material objects that name them.
    if (IsBaseMeshOfType(parent, eBaseMeshTypeDXMesh))
      for (const GUID* part : {&TID_D3DRMMeshMaterialList, &TID_D3DRMMeshNormals, &TID_D3DRMMeshTextureCoords,
                               &TID_D3DRMMeshVertexColors, &TID_D3DRMMeshFaceWraps})
        if (child->IsATemplateGUID(part)) return false;
    return true;
  }

  // The scene's top-level materials first, then the frame's other
  // children. A material that the frame holds and a top-level Material of a
  // .x file, which its load puts into the world's list, are both in one
  // place: a .x save writes the frame's children as the file's top-level
  // objects, and the load of that file puts its top-level materials into
  // the world. The world holds the materials of the one file loaded.
  void TopLevel(CFrame* frame) {
    auto isMaterial = [](CXFileDataObject* object) { return object->IsATemplateGUID(&TID_D3DRMMaterial); };
    CChildObjectList& children = frame->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (IsWalked(frame, child) && isMaterial(child)) Object(child, 0, true);
    }
    if (const CXFileDataList* world = frame->GetRenderFrameWorldList()) {
      for (POSITION pos = world->GetHeadPosition(); pos;) {
        CXFileDataObject* object = world->GetNext(pos);
        if (object && !object->IsDeleted() && isMaterial(object)) Object(object, 0, true);
      }
    }
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (IsWalked(frame, child) && !isMaterial(child)) Object(child, 0, true);
    }
  }

  void Children(CXFileDataObject* object, int depth) {
    CChildObjectList& children = object->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (IsWalked(object, child)) Object(child, depth, true);
    }
  }

  // One object reached: counted in the first pass; in the second written
  // the first time (with its values when asked), and named by its mark
  // after that.
  void Object(CXFileDataObject* object, int depth, bool withValues) {
    if (m_counting) {
      if (++m_reached[object] == 1 && withValues) Values(object, depth);
      return;
    }
    const std::string title = Kind(object) + " " + Name(object->GetName());
    if (const auto seen = m_visited.find(object); seen != m_visited.end()) {
      Line(depth, "%s = #%d", title.c_str(), seen->second);
      return;
    }
    if (m_reached[object] > 1) {
      m_visited.emplace(object, ++m_marks);
      Line(depth, "%s #%d", title.c_str(), m_marks);
    } else {
      m_visited.emplace(object, 0);
      Line(depth, "%s", title.c_str());
    }
    if (withValues) Values(object, depth + 1);
  }

  static std::string Kind(CXFileDataObject* object) {
    if (object->IsAFrame()) return "Frame";
    if (IsBaseMeshOfType(object, eBaseMeshTypeDXMesh)) return "Mesh (Direct3D)";
    if (object->IsATemplateGUID(&TID_D3DRMMesh)) return "Mesh (X-file)";
    if (object->IsATemplateGUID(&TID_D3DRMMeshVertexColors)) return "MeshVertexColors";
    return object->GetTemplateName() ? object->GetTemplateName() : "(unknown kind)";
  }

  // A name in quotes, as the form holds it; an empty name is no name.
  std::string Name(const char* name) const {
    if (!name || !*name) return "(no name)";
    return "\"" + std::string(m_form.identifierNames ? static_cast<LPCSTR>(GetDXTemplateName(name)) : name) + "\"";
  }

  // The values of object, then its children.
  void Values(CXFileDataObject* object, int depth) {
    if (IsBaseMeshOfType(object, eBaseMeshTypeDXMesh)) {
      auto* mesh = static_cast<CDXMesh*>(object);
      // Its skin weights name its vertices as the mesh numbers them.
      const std::vector<DWORD>* outer = m_vertexNumbers;
      std::vector<DWORD> numbers;
      if (!m_counting) DXMesh(mesh, depth, numbers);
      DXMeshMaterials(mesh, depth);
      m_vertexNumbers = &numbers;
      Children(object, depth);
      m_vertexNumbers = outer;
      return;
    }
    if (!m_counting) Own(object, depth);
    Children(object, depth);
  }

  // What the object itself holds, written as lines at depth.
  void Own(CXFileDataObject* object, int depth) {
    if (object->IsAFrame()) {
      auto* frame = static_cast<CFrame*>(object);
      Line(depth, "kind %d", static_cast<int>(frame->GetFrameType()));
      D3DXMATRIX m;
      D3DXMatrixIdentity(&m);
      bool mirrored = false;
      if (auto* matrix = static_cast<CFrameTransformMatrix*>(frame->GetFrameTransformMatrix(false, false))) {
        m = matrix->GetFrameMatrix(false);
        mirrored = matrix->IsMirrored();
      }
      Line(depth, "matrix %s%s", Floats(&m._11, 16).c_str(), mirrored ? " mirrored" : "");
    } else if (object->IsATemplateGUID(&TID_D3DRMMesh)) {
      XFileMesh(static_cast<CMesh*>(object), depth);
    } else if (object->IsATemplateGUID(&TID_D3DRMMeshNormals)) {
      auto* normals = static_cast<CMeshNormals*>(object);
      Line(depth, "normals %u", normals->GetNormalsCount());
      for (DWORD i = 0; i < normals->GetNormalsCount(); ++i)
        Line(depth + 1, "%s", Floats(&normals->GetNormals()[i].x, 3).c_str());
      Faces(depth, normals->GetMeshFaces(), normals->GetFacesCount());
    } else if (object->IsATemplateGUID(&TID_D3DRMMeshTextureCoords)) {
      auto* coords = static_cast<CMeshTextureCoords*>(object);
      Line(depth, "coordinates %u", coords->GetMeshVertexCount());
      for (DWORD i = 0; i < coords->GetMeshVertexCount(); ++i) {
        const CCoords2d& uv = coords->GetTextureCoords()[i];
        const float values[] = {uv.GetU(), uv.GetV()};
        Line(depth + 1, "%s", Floats(values, 2).c_str());
      }
    } else if (object->IsATemplateGUID(&TID_D3DRMMeshVertexColors)) {
      auto* colors = static_cast<CMeshVertexColors*>(object);
      Line(depth, "colours %u", colors->GetVertexColorsCount());
      for (DWORD i = 0; i < colors->GetVertexColorsCount(); ++i) {
        CIndexedColor& color = colors->GetIndexedColor()[i];
        Line(depth + 1, "vertex %u: %s", color.GetVertexIndex(), Floats(&color.GetVertexColor()->r, 4).c_str());
      }
    } else if (object->IsATemplateGUID(&TID_D3DRMMeshFaceWraps)) {
      auto* wraps = static_cast<CMeshFaceWraps*>(object);
      Line(depth, "wraps %u", wraps->GetFaceWrapValuesCount());
      for (DWORD i = 0; i < wraps->GetFaceWrapValuesCount(); ++i)
        Line(depth + 1, "%d %d", wraps->GetFaceWrapValues()[i].GetU(), wraps->GetFaceWrapValues()[i].GetV());
    } else if (object->IsATemplateGUID(&TID_D3DRMMeshMaterialList)) {
      auto* list = static_cast<CMeshMaterialList*>(object);
      Line(depth, "materials %u, faces %u", list->GetMaterialsCount(), list->GetFacesCount());
      std::string indices;
      for (DWORD i = 0; i < list->GetFacesCount(); ++i) indices += " " + std::to_string(list->GetFaceMaterialIndices()[i]);
      if (!indices.empty()) Line(depth + 1, "%s", indices.c_str() + 1);
    } else if (object->IsATemplateGUID(&TID_D3DRMMaterial)) {
      Material(*static_cast<CMaterial*>(object)->GetMaterial(), depth);
    } else if (object->IsATemplateGUID(&TID_D3DRMTextureFilename)) {
      Line(depth, "file \"%s\"", static_cast<CTextureFile*>(object)->GetFileName());
    } else if (object->IsATemplateGUID(&TID_D3DRMAnimationKey)) {
      AnimationKey(static_cast<CAnimationKey*>(object), depth);
    } else if (object->IsATemplateGUID(&TID_D3DRMAnimationOptions)) {
      auto* options = static_cast<CAnimationOptions*>(object);
      Line(depth, "open/closed %u, position quality %u", options->GetOpenClosed(), options->GetPositionQuality());
    } else if (object->IsATemplateGUID(&TID_D3DRMAnimationSet)) {
      Line(depth, "frames a second %u", static_cast<CAnimationSet*>(object)->GetFPS());
    } else if (object->IsATemplateGUID(&DXFILEOBJ_SkinWeights)) {
      SkinWeights(static_cast<CSkinWeights*>(object), depth);
    } else if (object->IsATemplateGUID(&DXFILEOBJ_XSkinMeshHeader)) {
      auto* header = static_cast<CSkinMeshHeader*>(object);
      Line(depth, "weights a vertex %u, a face %u, bones %u", header->GetMaxSkinWeightsPerVertex(),
           header->GetMaxSkinWeightsPerFace(), header->GetNumBones());
    } else if (object->IsATemplateGUID(&TID_DXFILEHeader)) {
      auto* header = static_cast<CHeader*>(object);
      Line(depth, "version %u.%u, flags %u", header->GetMajor(), header->GetMinor(), header->GetFlags());
    }
  }

  void XFileMesh(CMesh* mesh, int depth) {
    Line(depth, "vertices %u", mesh->GetVerticesCount());
    BYTE* data = nullptr;
    // Format 0x112: the position, then the normal and the texture coordinates
    // that the parts give.
    if (mesh->GetVerticesCount() && mesh->GetVertexBuffer() &&
        SUCCEEDED(mesh->GetVertexBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY))) {
      const auto* vertices = reinterpret_cast<const D3DVERTEX*>(data);
      for (DWORD i = 0; i < mesh->GetVerticesCount(); ++i) Line(depth + 1, "%s", Floats(&vertices[i].x, 3).c_str());
      mesh->GetVertexBuffer()->Unlock();
    }
    Faces(depth, mesh->GetFaces(), mesh->GetFacesCount());
  }

  void Faces(int depth, const CMeshFace* faces, DWORD count) {
    Line(depth, "faces %u", count);
    for (DWORD i = 0; i < count; ++i) {
      std::string corners;
      for (DWORD c = 0; c < faces[i].GetFaceVertexCount(); ++c)
        corners += " " + std::to_string(faces[i].GetFaceVertexIndices()[c]);
      Line(depth + 1, "%u:%s", faces[i].GetFaceVertexCount(), corners.c_str());
    }
  }

  // The D3DX mesh: its vertex format, each vertex by the components of the
  // format, each face with its attribute. The vertices are numbered in the
  // order in which the faces first use them (those that no face uses
  // follow, in their order): the order in the vertex buffer is no value of
  // the mesh, and the load's optimisation and cleaning change it (vertices
  // that the cleaning splits off go to the end at a load, and to where they
  // are used at the next). numbers receives the new number of each vertex.
  void DXMesh(CDXMesh* mesh, int depth, std::vector<DWORD>& numbers) {
    ID3DXMesh* d3dx = mesh->GetMesh();
    if (!d3dx) {
      Line(depth, "no D3DX mesh");
      return;
    }
    const DXCrackFVF format(d3dx->GetFVF());
    Line(depth, "format 0x%x, %s indices", format.m_dwFVF, d3dx->GetOptions() & D3DXMESH_32BIT ? "32-bit" : "16-bit");
    if (mesh->IsSkinned())
      Line(depth, "skinned: blend weights %u, bones %u", mesh->GetNumBlendWeights(), mesh->GetNumBones());

    const DWORD vertexCount = d3dx->GetNumVertices();
    const DWORD faceCount = d3dx->GetNumFaces();
    std::vector<DWORD> corners(3 * static_cast<size_t>(faceCount));
    std::vector<DWORD> attributes;
    BYTE* indices = nullptr;
    if (faceCount && SUCCEEDED(d3dx->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
      const bool wide = d3dx->GetOptions() & D3DXMESH_32BIT;
      for (size_t c = 0; c < corners.size(); ++c)
        corners[c] = wide ? reinterpret_cast<const DWORD*>(indices)[c] : reinterpret_cast<const WORD*>(indices)[c];
      d3dx->UnlockIndexBuffer();
    }
    DWORD* attributeBuffer = nullptr;
    if (faceCount && SUCCEEDED(d3dx->LockAttributeBuffer(D3DLOCK_READONLY, &attributeBuffer))) {
      attributes.assign(attributeBuffer, attributeBuffer + faceCount);
      d3dx->UnlockAttributeBuffer();
    }
    constexpr DWORD kUnnumbered = ~0u;
    numbers.assign(vertexCount, kUnnumbered);
    std::vector<DWORD> inOrder;
    for (DWORD corner : corners) {
      if (corner < vertexCount && numbers[corner] == kUnnumbered) {
        numbers[corner] = static_cast<DWORD>(inOrder.size());
        inOrder.push_back(corner);
      }
    }
    for (DWORD v = 0; v < vertexCount; ++v) {
      if (numbers[v] == kUnnumbered) {
        numbers[v] = static_cast<DWORD>(inOrder.size());
        inOrder.push_back(v);
      }
    }

    // The component that starts at each 4-byte word of a vertex.
    std::vector<std::string> starts(format.m_dwStride / 4);
    auto mark = [&](DWORD offset, const std::string& label) {
      if (offset / 4 < starts.size()) starts[offset / 4] = label;
    };
    std::vector<bool> colourWord(starts.size(), false);
    mark(0, "p");
    if (format.m_dwNumBlendWeights) mark(12, "b");
    if (format.HasNormal()) mark(format.m_dwNormalOffset, "n");
    if (format.m_dwFVF & D3DFVF_PSIZE) mark(format.m_dwPointSizeOffset, "size");
    if (format.HasDiffuse()) {
      mark(format.m_dwDiffuseOffset, "d");
      colourWord[format.m_dwDiffuseOffset / 4] = true;
    }
    if (format.HasSpecular()) {
      mark(format.m_dwSpecularOffset, "s");
      colourWord[format.m_dwSpecularOffset / 4] = true;
    }
    for (DWORD t = 0; t < format.m_dwNumTexCoords; ++t) mark(format.m_dwTexCoordOffset[t], "t" + std::to_string(t));
    // Indexed blending packs the matrix indices into the last blend value.
    const bool packedIndices = format.m_dwNumBlendWeights && (format.m_dwFVF & D3DFVF_LASTBETA_UBYTE4);
    const DWORD packedWord = 3 + format.m_dwNumBlendWeights - 1;

    Line(depth, "vertices %u", vertexCount);
    BYTE* vertices = nullptr;
    if (vertexCount && SUCCEEDED(d3dx->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) {
      for (DWORD v : inOrder) {
        const BYTE* vertex = vertices + static_cast<size_t>(v) * format.m_dwStride;
        std::string line;
        for (size_t w = 0; w < starts.size(); ++w) {
          if (!starts[w].empty()) line += (line.empty() ? "" : " ") + starts[w];
          DWORD word;
          std::memcpy(&word, vertex + 4 * w, 4);
          float value;
          std::memcpy(&value, &word, 4);
          char text[32];
          if (colourWord[w] || (packedIndices && w == packedWord))
            std::snprintf(text, sizeof text, " %08x", word);
          else
            std::snprintf(text, sizeof text, " %.9g", value);
          line += text;
        }
        Line(depth + 1, "%s", line.c_str());
      }
      d3dx->UnlockVertexBuffer();
    }
    Line(depth, "faces %u", faceCount);
    for (DWORD f = 0; f < faceCount; ++f) {
      DWORD corner[3];
      for (int c = 0; c < 3; ++c) {
        const DWORD v = corners[3 * f + c];
        corner[c] = v < vertexCount ? numbers[v] : v;
      }
      if (f < attributes.size())
        Line(depth + 1, "%u %u %u, attribute %u", corner[0], corner[1], corner[2], attributes[f]);
      else
        Line(depth + 1, "%u %u %u", corner[0], corner[1], corner[2]);
    }
  }

  // A Direct3D mesh's materials, each with the Material object that names
  // it, reached as the walk reaches any object, so that meshes that name one
  // material share it. The mesh draws and writes its own materials: of the
  // Material object, its name and which meshes share it are what the mesh
  // takes. A material list may hold more Material objects than the mesh
  // has materials (stand-ins for the places that its faces name past its
  // materials): those are written after.
  void DXMeshMaterials(CDXMesh* mesh, int depth) {
    if (!m_counting) {
      Line(depth, "materials %u%s", mesh->GetMaterialsCount(),
           mesh->HasDefaultMaterialsOnly() ? " (the default only)" : "");
    }
    const DWORD count = std::max(mesh->GetMaterialsCount(), mesh->GetMaterialObjectsCount());
    for (DWORD i = 0; i < count; ++i) {
      if (!m_counting && i < mesh->GetMaterialsCount()) {
        const D3DXMATERIAL& material = mesh->GetMaterials()[i];
        Line(depth + 1, "material %u", i);
        Material(material.MatD3D, depth + 2);
        // An empty texture name names no texture: a file holds none.
        if (material.pTextureFilename && *material.pTextureFilename)
          Line(depth + 2, "texture \"%s\"", material.pTextureFilename);
      } else if (!m_counting) {
        Line(depth + 1, "material object %u, past the mesh's materials", i);
      }
      CMaterial* named = i < mesh->GetMaterialObjectsCount() ? mesh->GetMaterialObject(i) : nullptr;
      if (named && !named->IsDeleted())
        Object(named, depth + 2, false);
      else if (!m_counting)
        Line(depth + 2, "no Material object");
    }
  }

  // The alpha of the diffuse colour is the material's; lighting takes no
  // other alpha, and neither a .x material (RGB specular and emissive
  // colours, no ambient one) nor a .3ds material holds one: they are left
  // out. So is the ambient colour in a form that does not hold it.
  void Material(const D3DMATERIAL8& material, int depth) {
    Line(depth, "diffuse %s %s", Colour(material.Diffuse).c_str(), Floats(&material.Diffuse.a, 1).c_str());
    if (m_form.ambient) Line(depth, "ambient %s", Colour(material.Ambient).c_str());
    Line(depth, "specular %s", Colour(material.Specular).c_str());
    Line(depth, "emissive %s", Colour(material.Emissive).c_str());
    Line(depth, "power %s", Floats(&material.Power, 1).c_str());
  }

  // A colour's red, green and blue, or the bytes that a .3ds file holds of
  // them (each channel times 255, its fraction dropped).
  std::string Colour(const D3DCOLORVALUE& colour) const {
    if (!m_form.colourBytes) return Floats(&colour.r, 3);
    std::string text;
    for (const float channel : {colour.r, colour.g, colour.b}) {
      const double byte = std::clamp(std::trunc(static_cast<double>(channel) * 255.0 + 1e-3), 0.0, 255.0);
      text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(byte)) + "/255";
    }
    return text;
  }

  void AnimationKey(CAnimationKey* key, int depth) {
    static const char* const kTypes[] = {"rotation", "scale", "position", "matrix", "unknown"};
    const int type = static_cast<int>(key->GetKeyType());
    Line(depth, "%s keys %u", type >= 0 && type <= 4 ? kTypes[type] : "unknown", key->GetKeysCount());
    for (const CRotateKey& k : key->GetRotateKeys()) {
      const float wxyz[] = {k.m_rotation.w, k.m_rotation.x, k.m_rotation.y, k.m_rotation.z};
      Line(depth + 1, "%u: %s", k.m_time, Floats(wxyz, 4).c_str());
    }
    for (const CScaleKey& k : key->GetScaleKeys()) Line(depth + 1, "%u: %s", k.m_time, Floats(&k.m_scale.x, 3).c_str());
    for (const CPositionKey& k : key->GetPositionKeys())
      Line(depth + 1, "%u: %s", k.m_time, Floats(&k.m_position.x, 3).c_str());
    for (const CMatrixKey& k : key->GetMatrixKeys())
      Line(depth + 1, "%u: %s", k.m_time, Floats(&k.m_matrix._11, 16).c_str());
  }

  // The weights in the order of the vertices they name, and of their values
  // for one vertex (their order in the list is no value), the vertices of a
  // Direct3D mesh as it numbers them.
  void SkinWeights(CSkinWeights* weights, int depth) {
    Line(depth, "bone %s, weights %u", Name(weights->GetTransformNodeName()).c_str(), weights->GetWeightsCount());
    std::vector<std::pair<DWORD, float>> pairs;
    for (DWORD i = 0; i < weights->GetWeightsCount(); ++i) {
      DWORD vertex = weights->GetVertexIndices()[i];
      if (m_vertexNumbers && vertex < m_vertexNumbers->size()) vertex = (*m_vertexNumbers)[vertex];
      pairs.emplace_back(vertex, weights->GetWeights()[i]);
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [vertex, weight] : pairs) Line(depth + 1, "%u: %s", vertex, Floats(&weight, 1).c_str());
    Line(depth, "offset %s", Floats(&weights->GetMatOffset()->_11, 16).c_str());
  }

  static std::string Floats(const float* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "%s%.9g", i ? " " : "", values[i]);
      text += number;
    }
    return text;
  }

  __attribute__((format(printf, 3, 4))) void Line(int depth, const char* format, ...) {
    if (m_counting) return;
    m_text.append(2 * static_cast<size_t>(depth), ' ');
    va_list args;
    va_start(args, format);
    char fixed[256];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(fixed, sizeof fixed, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof fixed) {
      m_text.append(fixed, static_cast<size_t>(length));
    } else if (length >= 0) {
      std::string longer(static_cast<size_t>(length) + 1, '\0');
      std::vsnprintf(longer.data(), longer.size(), format, again);
      m_text.append(longer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    m_text += '\n';
  }

  const SSceneValuesForm m_form;
  bool m_counting = false;
  std::unordered_map<const CXFileDataObject*, int> m_reached;
  // The objects written, with their marks (0: reached once).
  std::unordered_map<const CXFileDataObject*, int> m_visited;
  int m_marks = 0;
  // The new numbers of the vertices of the Direct3D mesh whose children the
  // walk is in; NULL elsewhere.
  const std::vector<DWORD>* m_vertexNumbers = nullptr;
  std::string m_text;
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One batch run with the loaded scene's values.
struct SValuesRun {
  SBatchOutput output;
  bool loaded = false;
  std::string values;
};

// A batch run that loads input and, when output is not empty, saves it.
SValuesRun LoadAndSave(const std::string& input, int dxMeshes, DWORD format, const SSceneValuesForm& form,
                       const std::string& output) {
  SValuesRun run;
  SBatchOptions options;
  options.input = input.c_str();
  options.output = output.c_str();
  options.format = format;
  options.loadDXMeshes = dxMeshes;
  options.onLoaded = [&run, &form](CFrame* frame) {
    run.loaded = true;
    run.values = SceneValues(frame, form);
  };
  run.output = RunBatchCapturing(options);
  return run;
}

}  // namespace
}  // namespace scene_values

std::string SceneValues(CFrame* frame, const SSceneValuesForm& form) {
  return scene_values::CValuesWriter(form).Write(frame);
}

std::string LoadedSceneValues(const std::string& input, int dxMeshes, const SSceneValuesForm& form) {
  return scene_values::LoadAndSave(input, dxMeshes, DXFILEFORMAT_BINARY, form, "").values;
}

std::string SceneValuesDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const std::vector<std::string> before = Lines(expected), after = Lines(actual);
  // The lines that both share at their starts and ends are left aside; the
  // rest is compared line by line (the longest common subsequence) when
  // small enough, else shown as it stands.
  size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) ++first;
  size_t endBefore = before.size(), endAfter = after.size();
  while (endBefore > first && endAfter > first && before[endBefore - 1] == after[endAfter - 1]) {
    --endBefore;
    --endAfter;
  }
  const size_t rows = endBefore - first, columns = endAfter - first;
  // Each line of the middle parts: ' ' in both, '-' only before, '+' only after.
  std::vector<std::pair<char, const std::string*>> script;
  if (rows * columns <= 4'000'000) {
    std::vector<std::vector<unsigned>> common(rows + 1, std::vector<unsigned>(columns + 1, 0));
    for (size_t i = rows; i-- > 0;)
      for (size_t j = columns; j-- > 0;)
        common[i][j] = before[first + i] == after[first + j] ? common[i + 1][j + 1] + 1
                                                             : std::max(common[i + 1][j], common[i][j + 1]);
    size_t i = 0, j = 0;
    while (i < rows || j < columns) {
      if (i < rows && j < columns && before[first + i] == after[first + j]) {
        script.emplace_back(' ', &before[first + i++]);
        ++j;
      } else if (i < rows && (j == columns || common[i + 1][j] >= common[i][j + 1])) {
        script.emplace_back('-', &before[first + i++]);
      } else {
        script.emplace_back('+', &after[first + j++]);
      }
    }
  } else {
    for (size_t i = 0; i < rows; ++i) script.emplace_back('-', &before[first + i]);
    for (size_t j = 0; j < columns; ++j) script.emplace_back('+', &after[first + j]);
  }
  // The changed lines, each with up to three unchanged lines either side.
  constexpr size_t kContext = 3, kShown = 40;
  std::vector<bool> shownLine(script.size(), false);
  size_t changed = 0;
  for (size_t k = 0; k < script.size(); ++k) {
    if (script[k].first == ' ') continue;
    ++changed;
    for (size_t n = k > kContext ? k - kContext : 0; n <= k + kContext && n < script.size(); ++n) shownLine[n] = true;
  }
  std::ostringstream text;
  text << changed << " lines changed between lines " << first + 1 << " and " << std::max(endBefore, endAfter)
       << " (of " << before.size() << " and " << after.size() << ")\n";
  for (size_t i = first > kContext ? first - kContext : 0; i < first; ++i) text << "  " << before[i] << "\n";
  size_t shown = 0;
  for (size_t k = 0; k < script.size() && shown < kShown; ++k) {
    if (!shownLine[k]) {
      if (k > 0 && shownLine[k - 1]) text << "  ...\n";
      continue;
    }
    text << script[k].first << ' ' << *script[k].second << "\n";
    ++shown;
  }
  if (shown == kShown) text << "  ... (the first " << kShown << " lines shown)\n";
  return text.str();
}

SRoundTripResult CheckRoundTrip(const std::string& input, int dxMeshes, const SRoundTripRoad& road,
                                const std::string& folder) {
  using scene_values::SValuesRun;
  SRoundTripResult result;
  const std::string saved = folder + "/saved" + road.extension;
  const std::string savedAgain = folder + "/saved_again" + road.extension;
  // The ambient colours are compared where both files hold them: a .x
  // file's material has none (its load makes one of the diffuse colour).
  SSceneValuesForm form = road.form;
  form.ambient = form.ambient && LoadsAs3ds(input.c_str());
  const SValuesRun first = scene_values::LoadAndSave(input, dxMeshes, road.format, form, saved);
  result.loaded = first.loaded;
  if (!first.loaded) return result;
  result.saved = first.output.status == 0;
  if (!result.saved) {
    result.failure = "the save failed: " + first.output.err;
    return result;
  }
  const SValuesRun second = scene_values::LoadAndSave(saved, dxMeshes, road.format, form, savedAgain);
  if (!second.loaded) {
    result.failure = "the saved file did not load again: " + second.output.err;
    return result;
  }
  if (const std::string difference = SceneValuesDifference(first.values, second.values); !difference.empty()) {
    result.failure = "the saved file loads as another scene: " + difference;
    // Both texts whole, in a folder that the caller names, to be read
    // beside each other.
    if (const char* keep = std::getenv("VOREVER_SCENE_VALUES")) {
      const std::string stem = std::string(keep) + "/" + std::filesystem::path(input).filename().string() +
                               (dxMeshes ? ".direct3d." : ".xfile.") + road.name;
      std::ofstream(stem + ".loaded") << first.values;
      std::ofstream(stem + ".reloaded") << second.values;
      result.failure += "(both whole in " + stem + ".loaded and .reloaded)\n";
    }
    return result;
  }
  if (second.output.status != 0) {
    result.failure = "the save of the saved file failed: " + second.output.err;
    return result;
  }
  const std::string bytes = scene_values::FileBytes(saved), again = scene_values::FileBytes(savedAgain);
  if (bytes != again) {
    size_t at = 0;
    while (at < bytes.size() && at < again.size() && bytes[at] == again[at]) ++at;
    result.failure = "a save of the saved file differs from it from byte " + std::to_string(at) + " (sizes " +
                     std::to_string(bytes.size()) + " and " + std::to_string(again.size()) + ")";
  }
  return result;
}
