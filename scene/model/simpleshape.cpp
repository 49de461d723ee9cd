/*
 * Builds and empties the simple shapes. A shape either wraps a mesh and material that the caller
 * keeps, or makes its own box, sphere or cylinder mesh on the windowed device. Either way it
 * derives a bounding box, and from that box a bounding sphere. Every Initialize first empties the
 * shape, then CSimpleShape::Initialize names the data object and allocates zero-size bounds, and
 * only then is a mesh attached and measured. m_meshCreated marks a mesh the shape made, the only
 * kind DestroyContent releases.
 */
#include "simpleshape.h"

#include <appfiles.h>
#include <d3dx8shape.h>
#include <dxwindoweddevice.h>
#include <tracelog.h>
#include <vectortransforms.h>

#include <cstring>

#include "failureguard.h"
#include "objectlock.h"
#include "frame.h"
#include "xfiletemplates.h"

namespace {
// Null when there is no windowed device; CreateShapeMesh then throws its failure text.
IDirect3DDevice8* GetDevice() { return g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr; }
}  // namespace

// ---------------------------------------------------------------------------
// CSimpleShape

CSimpleShape::CSimpleShape() { ClearContent(); }

CSimpleShape::~CSimpleShape() {
  BeginTeardown();
  DestroyContent(false);
}

// Only resets fields and frees nothing, so DestroyContent releases the mesh and deletes the bounds
// before calling it.
void CSimpleShape::ClearContent() {
  m_shapeType = 0;
  m_mesh = nullptr;
  m_initialized = false;
  std::memset(&m_material, 0, sizeof(m_material));
  m_materialReference = nullptr;
  m_meshCreated = false;
  m_boundingSphere = nullptr;
  m_boundingBox = nullptr;
}

bool CSimpleShape::Initialize(char* name, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (!DestroyContent(tryLock)) throw "\nError: CSimpleShape::DestroyContent() failed.";
  CString shapeName(name ? name : "SimpleShape");
  // Only the default name is made unique. A given name is used as it stands, and so are the "Box"
  // and "Cylinder" names that the subclasses pass in.
  if (!name) SetUniqueName(shapeName);
  if (FAILED(CXFileDataObject::Initialize(shapeName.GetBuffer(0), &GUID_SimpleShape, tryLock)))
    throw "\nError: CXFileDataObject::Initialize() failed.";
  // From here on the bounds exist at zero size. ComputeBoundingObjects and the center and radius
  // getters dereference them, so they need this call first.
  m_boundingBox = new CGBox;
  m_boundingBox->InitializeZeroSize(tryLock);
  m_boundingSphere = new CGSphere;
  m_boundingSphere->InitializeZeroSize();
  return true;
}

bool CSimpleShape::Initialize(ID3DXMesh* mesh, D3DMATERIAL8* material, char* name, ShapeType type) {
  return GuardedCall([&] {
    // A throw in the lambda makes GuardedCall return false. Initialize(name) empties the content
    // once more and gives the shape fresh bounds.
    if (!DestroyContent(false) || !Initialize(name, false))
      throw "CSimpleShape::Initialize() failed in CSimpleShape::Initialize().";
    m_shapeType = type;
    m_materialReference = material;
    m_mesh = mesh;
    // The mesh stays the caller's: with m_meshCreated false, DestroyContent leaves it unreleased.
    m_meshCreated = false;
    if (!ComputeBoundingObjects(false)) throw "\nError: ComputeBoundingObjects() failed.";
    m_initialized = true;
  });
}

bool CSimpleShape::DestroyContent(bool tryLock) {
  m_initialized = false;
  if (m_mesh && m_meshCreated) SafeRelease(&m_mesh);
  delete m_boundingBox;
  delete m_boundingSphere;
  m_boundingBox = nullptr;
  m_boundingSphere = nullptr;
  // When the base fails, the bounds are already deleted but ClearContent is skipped, so the other
  // fields keep their values.
  if (!CXFileDataObject::DestroyContent(tryLock)) return false;
  ClearContent();
  return true;
}

bool CSimpleShape::ComputeBoundingObjects(bool tryLock) {
  D3DXVECTOR3 min, max, corners[8];
  // A shape without a mesh fails here, and its bounds keep their zero size.
  if (!m_mesh || !ComputeBoundingBoxD3DMesh(m_mesh, &min, &max, corners)) {
    DEBUG_TRACE("\nError: ComputeBoundingBoxD3DMesh() failed in CSimpleShape::CreateBoundingObjects()");
    return false;
  }
  m_boundingBox->Initialize(&min, &max, corners, tryLock);
  // The sphere is derived from the box that was just set, so the two calls must stay in this
  // order.
  m_boundingBox->ComputeBoundingSphere(m_boundingSphere, tryLock);
  return true;
}

void CSimpleShape::SetTypeAndMaterial(ShapeType type, const D3DMATERIAL8* material) {
  m_shapeType = type;
  // A null material leaves the shape's own material as ClearContent left it.
  if (material) m_material = *material;
}

template <class Create>
void CSimpleShape::CreateShapeMesh(Create create, const char* failure, bool tryLock) {
  IDirect3DDevice8* device = GetDevice();
  if (!device || FAILED(create(device, &m_mesh))) throw failure;
  // Set only after a successful creation, so from here on DestroyContent releases the mesh.
  m_meshCreated = true;
  if (!ComputeBoundingObjects(tryLock)) throw "\nError: ComputeBoundingObjects() failed.";
}

HRESULT CSimpleShape::Draw(IDirect3DDevice8* device) {
  if (!m_mesh) return S_OK;
  device->SetMaterial(m_materialReference ? m_materialReference : &m_material);
  // Clears texture stage 0 so that a texture set by an earlier draw does not show on the shape.
  device->SetTexture(0, nullptr);
  return m_mesh->DrawSubset(0);
}

bool CSimpleShape::AddToFrame(CFrame* frame) { return frame->AddChildObject(eReferenceChild, this, false); }

void CSimpleShape::GetCenterWS(D3DXVECTOR3& out, D3DXMATRIX* matrix) const {
  D3DXVec3TransformCoord(&out, m_boundingSphere->GetCenterFS(), matrix);
}

// ---------------------------------------------------------------------------
// CBox

HRESULT CBox::Initialize(float width, float height, float depth, D3DMATERIAL8* material, char* name, ShapeType type,
                         bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (!DestroyContent(tryLock)) throw "\nError: CBox::DestroyContent() failed.";
  if (!CSimpleShape::Initialize(name ? name : const_cast<char*>("Box"), tryLock))
    throw "CSimpleShape::Initialize failed in CBox::Initialize";
  m_width = width;
  m_height = height;
  m_depth = depth;
  SetTypeAndMaterial(type, material);
  // Any nonzero size makes a mesh: sizes 1, 0, 0 still call D3DXCreateBox. Only 0, 0, 0 keeps the
  // shape without a mesh and with zero-size bounds.
  if (width != 0 || height != 0 || depth != 0) {
    CreateShapeMesh(
        [&](IDirect3DDevice8* device, ID3DXMesh** mesh) {
          return D3DXCreateBox(device, width, height, depth, mesh, nullptr);
        },
        "\nD3DXCreateBox failed in CBox::Initialize", tryLock);
  }
  SetInitialized();
  return S_OK;
}

bool CBox::DestroyContent(bool tryLock) {
  if (!CSimpleShape::DestroyContent(tryLock)) return false;
  ClearContent();
  return true;
}

// ---------------------------------------------------------------------------
// CSphere

HRESULT CSphere::Initialize(float radius, D3DMATERIAL8* material, char* name, ShapeType type) {
  if (!DestroyContent()) return E_FAIL;
  const bool created = GuardedCall([&] {
    CString shapeName(name ? name : "Sphere");
    if (!name) SetUniqueName(shapeName);
    if (!CSimpleShape::Initialize(shapeName.GetBuffer(0), false))
      throw "CSimpleShape::Initialize failed in CSphere::Initialize";
    m_radius = radius;
    SetTypeAndMaterial(type, material);
    CreateShapeMesh(
        [&](IDirect3DDevice8* device, ID3DXMesh** mesh) {
          return D3DXCreateSphere(device, radius, 8, 8, mesh, nullptr);
        },
        "D3DXCreateSphere failed in CSphere::Initialize", false);
  });
  // A throw in the lambda can leave a partly built shape; DestroyContent empties it before E_FAIL
  // is returned.
  if (!created) {
    DestroyContent();
    return E_FAIL;
  }
  SetInitialized();
  return S_OK;
}

bool CSphere::DestroyContent() {
  // CSimpleShape::DestroyContent resets only the base fields, so the radius is reset here once it
  // succeeds.
  if (!CSimpleShape::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

// ---------------------------------------------------------------------------
// CCylinder

HRESULT CCylinder::Initialize(float baseRadius, float topRadius, float length, D3DMATERIAL8* material,
                              ShapeType type) {
  if (!DestroyContent()) return E_FAIL;
  const bool created = GuardedCall([&] {
    // The fixed name is not null, so it is not made unique.
    if (!CSimpleShape::Initialize(const_cast<char*>("Cylinder"), false))
      throw "\nCSimpleShape::Initialize failed in CCylinder::Initialize";
    m_baseRadius = baseRadius;
    m_topRadius = topRadius;
    m_length = length;
    SetTypeAndMaterial(type, material);
    CreateShapeMesh(
        [&](IDirect3DDevice8* device, ID3DXMesh** mesh) {
          return D3DXCreateCylinder(device, baseRadius, topRadius, length, 8, 8, mesh, nullptr);
        },
        "\nD3DXCreateCylinder failed in CCylinder::Initialize", false);
  });
  if (!created) {
    DestroyContent();
    return E_FAIL;
  }
  SetInitialized();
  return S_OK;
}

bool CCylinder::DestroyContent() {
  if (!CSimpleShape::DestroyContent(false)) return false;
  ClearContent();
  return true;
}
