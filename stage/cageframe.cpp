/*
 * Builds wire grids and box cages out of cylinder meshes. A CGridFrame owns two cylinders, one as
 * long as its width and one as long as its height. Each grid line is a non-pickable child frame
 * that refers to one of these cylinders, so all lines share two meshes. Initialize lays the lines
 * out in the grid's own plane, turns the grid onto the given normal and up, and moves its starting
 * corner onto the given corner. CCageFrame builds six such grids on the faces of a box, then moves
 * the whole cage onto that box, and each Initialize turns a thrown message string into a traced
 * false return.
 */
#include "cageframe.h"

#include <materialpresets.h>
#include <qorcommon.h>
#include <simpleshape.h>

#include <memory>
#include <utility>

namespace {

// Returns by value so matrices can be composed inline with the * operator.
D3DXMATRIX Translation(const D3DXVECTOR3& v) {
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, v.x, v.y, v.z);
  return t;
}

// Wraps GetRotationTransform: the matrix turns the dir/up pair onto the newDir/newUp pair.
D3DXMATRIX Rotation(const D3DXVECTOR3& dir, const D3DXVECTOR3& up, const D3DXVECTOR3& newDir,
                    const D3DXVECTOR3& newUp) {
  D3DXMATRIX r;
  GetRotationTransform(&r, &dir, &up, &newDir, &newUp);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// CGridFrame

CGridFrame::CGridFrame() { ClearContent(); }

CGridFrame::~CGridFrame() {
  BeginTeardown();
  DestroyContent();
}

void CGridFrame::ClearContent() {
  CFrame::ClearContent();
  m_widthEdge = nullptr;
  m_heightEdge = nullptr;
  m_material = D3DMATERIAL8{};
}

bool CGridFrame::DestroyContent() {
  // The edge frames refer to the cylinders: they go first.
  CFrame::DestroyContent(false);
  delete m_widthEdge;
  delete m_heightEdge;
  // Nulls the deleted pointers, so a second DestroyContent, as in the destructor after Initialize,
  // deletes null and does nothing.
  ClearContent();
  return true;
}

// Makes one grid line: a frame named from format and number (for example GridWidthEdge3), placed
// by transform, holding the shared cylinder as a reference child, then owned by this grid. Any
// failure throws a message string for Initialize to catch.
void CGridFrame::AddEdge(const D3DXMATRIX& transform, const char* format, unsigned long number, CCylinder* cylinder) {
  auto edge = std::make_unique<CFrame>();
  CString name;
  name.Format(format, number);
  D3DXMATRIX m = transform;
  if (FAILED(edge->Initialize(&m, const_cast<char*>(static_cast<const char*>(name)), ePlainFrame, false)))
    throw "\nError: CFrame::Initialize() failed in CGridFrame::Initialize().";
  edge->SetPickableCapability(false);
  if (!edge->AddChildObject(eReferenceChild, cylinder, false) || !AddOwnedChildObject(std::move(edge), false))
    throw "\nError: An edge frame could not be added in CGridFrame::Initialize().";
}

// normal, up and corner are dereferenced, so they must not be null. A null material gives
// GreenGlassMaterial. widthEdges lines run along the width and heightEdges lines along the height.
bool CGridFrame::Initialize(float width, float height, D3DXVECTOR3* normal, D3DXVECTOR3* up, D3DXVECTOR3* corner,
                            D3DMATERIAL8* material, unsigned long widthEdges, unsigned long heightEdges,
                            float radius) {
  try {
    // Clears earlier lines and cylinders, so a second Initialize rebuilds the grid.
    DestroyContent();
    if (FAILED(CFrame::Initialize(nullptr, const_cast<char*>("GridFrame"), eGridFrame, false)))
      throw "\nError: CFrame::Initialize() failed in CGridFrame::Initialize().";
    SetPickableCapability(true);
    m_material = material ? *material : GreenGlassMaterial();
    // A derived radius follows the shorter side and its count: width 4, height 6, widthEdges 5
    // gives 4 / (10 * 5) = 0.08.
    if (radius == 0.0f)
      radius = width < height ? width / (10.0f * static_cast<float>(widthEdges))
                              : height / (10.0f * static_cast<float>(heightEdges));
    m_widthEdge = new CCylinder;
    m_heightEdge = new CCylinder;
    if (FAILED(m_widthEdge->Initialize(radius, radius, width, &m_material, 0)) ||
        FAILED(m_heightEdge->Initialize(radius, radius, height, &m_material, 0)))
      throw "\nError: CCylinder::Initialize() failed in CGridFrame::Initialize().";

    // Fewer than two lines in a direction: the one line at the start.
    const auto spacing = [](float length, unsigned long count) {
      return count > 1 ? length / static_cast<float>(count - 1) : 0.0f;
    };
    // A cylinder is centred on its frame's origin: each line is moved by
    // half its length so that it starts at the grid's origin, and the lines
    // run over x from 0 to width and over y from 0 down to -height.
    const D3DXMATRIX alongX = Rotation({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
    // Width lines are spread down the height: height 6 with 4 lines gives step 2 and lines at y 0,
    // -2, -4, -6. Zero lines adds none.
    const float widthStep = spacing(height, widthEdges);
    for (unsigned long i = 0; i < widthEdges; ++i)
      AddEdge(alongX * Translation({width / 2, -static_cast<float>(i) * widthStep, 0}), "GridWidthEdge%lu", i,
              m_widthEdge);
    const D3DXMATRIX downY = Rotation({0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1});
    const float heightStep = spacing(width, heightEdges);
    for (unsigned long j = 0; j < heightEdges; ++j)
      AddEdge(downY * Translation({static_cast<float>(j) * heightStep, -height / 2, 0}), "GridHeightEdge%lu", j,
              m_heightEdge);

    // Moves the grid's centre (width/2, -height/2) to the origin before turning the face's -z onto
    // normal, so the turn is about the centre.
    D3DXMATRIX m = Translation(D3DXVECTOR3(0, 0, 0) - D3DXVECTOR3(width / 2, -height / 2, 0)) *
                   Rotation({0, 0, -1}, {0, 1, 0}, *normal, *up);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 p;
    // p is where the grid's local origin lands after the turn, and moving by corner - p puts it on
    // corner. With no rotation, width 4 and height 6, p is (-2, 3, 0).
    D3DXVec3TransformCoord(&p, &origin, &m);
    m = m * Translation(*corner - p);
    SetTransformMatrix(&m, true, eReplace, true, false);
    if (!ComputeBoundingObjectsHierarchy(false, false, false))
      throw "\nError: CFrame::ComputeBoundingObjectsHierarchy() failed in CGridFrame::Initialize().";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// CCageFrame

CCageFrame::CCageFrame() { ClearContent(); }

CCageFrame::~CCageFrame() {
  BeginTeardown();
  DestroyContent();
}

bool CCageFrame::DestroyContent() {
  CFrame::DestroyContent(false);
  ClearContent();
  return true;
}

// box must not be null. The unnamed count is ignored, and all six grids get the same counts and
// radius. The cage is built around a same-sized box centred at the origin.
bool CCageFrame::Initialize(CGBox* box, D3DMATERIAL8* material, unsigned long widthEdges, unsigned long heightEdges,
                            unsigned long, float radius) {
  try {
    DestroyContent();
    if (FAILED(CFrame::Initialize(nullptr, const_cast<char*>("CageFrame"), eCageFrame, false)))
      throw "\nError: CFrame::Initialize() failed in CCageFrame::Initialize().";
    SetPickableCapability(true);
    const float w = box->GetWidthFS(), h = box->GetHeightFS(), d = box->GetDepthFS();
    CGBox local;
    const D3DXVECTOR3 min(-w / 2, -h / 2, -d / 2), max(w / 2, h / 2, d / 2);
    local.Initialize(&min, &max, false);
    struct Face {
      float width, height;
      D3DXVECTOR3 normal, up, corner;
    };
    // Front and back are w by h, top and bottom d by w, and left and right d by h, each with its
    // normal, up and starting corner.
    const Face faces[6] = {
        {w, h, local.GetFrontFaceNormalFS(), local.GetTopFaceNormalFS(), *local.GetFrontTopLeftFS()},
        {w, h, local.GetBackFaceNormalFS(), local.GetTopFaceNormalFS(), *local.GetBackTopRightFS()},
        {d, w, local.GetTopFaceNormalFS(), local.GetLeftFaceNormalFS(), *local.GetFrontTopLeftFS()},
        {d, w, local.GetBottomFaceNormalFS(), local.GetRightFaceNormalFS(), *local.GetFrontBottomRightFS()},
        {d, h, local.GetLeftFaceNormalFS(), local.GetTopFaceNormalFS(), *local.GetBackTopLeftFS()},
        {d, h, local.GetRightFaceNormalFS(), local.GetTopFaceNormalFS(), *local.GetFrontTopRightFS()},
    };
    for (Face face : faces) {
      auto made = std::make_unique<CGridFrame>();
      CGridFrame* grid = made.get();
      // The grid belongs to the cage before set-up, so a failed grid goes with the cage's next
      // DestroyContent. grid keeps a raw pointer past the move.
      if (!AddOwnedChildObject(std::move(made), false))
        throw "\nError: A grid frame could not be added in CCageFrame::Initialize().";
      if (!grid->Initialize(face.width, face.height, &face.normal, &face.up, &face.corner, material, widthEdges,
                            heightEdges, radius))
        throw "\nError: CGridFrame::Initialize() failed in CCageFrame::Initialize().";
      grid->SetPickableCapability(false);
    }
    const D3DXVECTOR3 front = local.GetFrontFaceNormalFS(), top = local.GetTopFaceNormalFS();
    const D3DXVECTOR3 boxFront = box->GetFrontFaceNormalFS(), boxTop = box->GetTopFaceNormalFS();
    // local's centre is the origin, so the turn needs no recentring, and the move by the centre
    // difference lands the cage on the box's centre.
    D3DXMATRIX m = Rotation(front, top, boxFront, boxTop) * Translation(box->GetCenterFS() - local.GetCenterFS());
    SetTransformMatrix(&m, true, eReplace, true, false);
    if (!ComputeBoundingObjectsHierarchy(false, false, false))
      throw "\nError: CFrame::ComputeBoundingObjectsHierarchy() failed in CCageFrame::Initialize().";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}
