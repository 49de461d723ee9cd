/*
 * Oriented boxes and spheres for bounds, containment, ray hits and collision. A CGBox keeps a min
 * and max point, eight corners that carry its orientation, and a zero-size flag. Each mutating box
 * method first takes the box's own lock, either waiting or trying and throwing a const char* when
 * busy, and releases it through CBoxLockScope. Transforms move min, max and corners together, so
 * after a rotation min and max stop being component-wise extremes until
 * ComputeAxisAlignedBoundingBox rebuilds them. Spheres are derived from boxes for radius and
 * overlap tests, and BoxToBoxTransform combines both to map one box onto another.
 */
#include "gbox.h"

#include <vectorgeometry.h>
#include <vectortransforms.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The eight corners of the axis-aligned box from min to max.
void AxisAlignedCorners(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, D3DXVECTOR3 corners[8]) {
  // Bit 4 of the index picks min x, bit 2 min y and bit 1 min z, so corner 5 (mn.x, mx.y, mn.z) is
  // the shared end of the three edges, to corners 1, 7 and 4, that the width, height and depth
  // getters and GetAxes measure.
  corners[0] = D3DXVECTOR3(mx.x, mx.y, mx.z);
  corners[1] = D3DXVECTOR3(mx.x, mx.y, mn.z);
  corners[2] = D3DXVECTOR3(mx.x, mn.y, mx.z);
  corners[3] = D3DXVECTOR3(mx.x, mn.y, mn.z);
  corners[4] = D3DXVECTOR3(mn.x, mx.y, mx.z);
  corners[5] = D3DXVECTOR3(mn.x, mx.y, mn.z);
  corners[6] = D3DXVECTOR3(mn.x, mn.y, mx.z);
  corners[7] = D3DXVECTOR3(mn.x, mn.y, mn.z);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 d = b - a;
  return D3DXVec3Length(&d);
}

D3DXMATRIX Translation(const D3DXVECTOR3& v) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, v.x, v.y, v.z);
  return m;
}

// Lock class given to each box lock by both constructors; the copy constructor sets it up afresh
// rather than taking over any state of the source's lock.
constexpr lockorder::SLockClass kBoxLock{.rank = lockorder::ERank::eLeaf, .what = "box"};

// Releases a box lock on every path out of a scope.
class CBoxLockScope {
 public:
  // Takes no lock itself: it is built only after LockBox has returned, so a try-lock that throws
  // never reaches an Unlock for a lock it did not take.
  explicit CBoxLockScope(CMutex& lock) : m_lock(lock) {}
  ~CBoxLockScope() { m_lock.Unlock(); }

 private:
  CMutex& m_lock;
};

}  // namespace

// ---------------------------------------------------------------------------
// CGBox

CGBox::CGBox() {
  m_lock.Initialize(&kBoxLock);
  Clear();
}

// Reads the source's fields without taking the source's lock; RayCrossings holds that lock while
// it copies.
CGBox::CGBox(const CGBox& other) : m_min(other.m_min), m_max(other.m_max), m_zeroSize(other.m_zeroSize) {
  for (int i = 0; i < 8; ++i) m_corners[i] = other.m_corners[i];
  m_lock.Initialize(&kBoxLock);
}

void CGBox::Clear() {
  m_min = m_max = D3DXVECTOR3(0, 0, 0);
  for (D3DXVECTOR3& corner : m_corners) corner = D3DXVECTOR3(0, 0, 0);
  m_zeroSize = true;
}

void CGBox::LockBox(bool tryLock) {
  if (!tryLock) {
    m_lock.Lock();
    return;
  }
  // In try mode a busy lock ends the call by throwing, so nothing after LockBox runs and no unlock
  // is owed.
  if (!m_lock.Trylock()) throw "Info: Cannot lock the CGBox object.";
}

int CGBox::operator==(const CGBox& other) const {
  if (m_min != other.m_min || m_max != other.m_max || m_zeroSize != other.m_zeroSize) return false;
  for (int i = 0; i < 8; ++i)
    if (m_corners[i] != other.m_corners[i]) return false;
  return true;
}

CGBox& CGBox::operator=(const CGBox& other) {
  // The main thread only tries the lock, so an assignment there throws instead of blocking while
  // another thread holds the box; other threads wait.
  if (this != &other) Initialize(&other.m_min, &other.m_max, other.m_corners, IsMainThread());
  return *this;
}

void CGBox::Initialize(const D3DXVECTOR3* min, const D3DXVECTOR3* max, bool tryLock) {
  D3DXVECTOR3 corners[8];
  AxisAlignedCorners(*min, *max, corners);
  Initialize(min, max, corners, tryLock);
}

void CGBox::Initialize(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* corners, bool tryLock) {
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  // Equal min and max, such as both (1,2,3), make the box zero size whatever corners were passed;
  // the nested InitializeZeroSize takes the same lock again while it is held here.
  if (*min == *max) {
    InitializeZeroSize(tryLock);
    return;
  }
  // Copied first: the arguments may point into this box.
  D3DXVECTOR3 mn = *min, mx = *max, c[8];
  for (int i = 0; i < 8; ++i) c[i] = corners[i];
  m_min = mn;
  m_max = mx;
  for (int i = 0; i < 8; ++i) m_corners[i] = c[i];
  m_zeroSize = false;
}

void CGBox::InitializeZeroSize(bool tryLock) {
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  Clear();
}

bool CGBox::IsInnerBox(CGBox* other, bool tryLock) {
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  // Each of this box's eight corners must lie within other's min-to-max range; other's own corners
  // are not consulted. A zero-size box counts as inside anything, and no non-empty box fits inside
  // a zero-size one.
  if (m_zeroSize) return true;
  if (other->m_zeroSize) return false;
  const D3DXVECTOR3& mn = other->m_min;
  const D3DXVECTOR3& mx = other->m_max;
  for (const D3DXVECTOR3& c : m_corners)
    if (c.x < mn.x || c.x > mx.x || c.y < mn.y || c.y > mx.y || c.z < mn.z || c.z > mx.z) return false;
  return true;
}

void CGBox::Merge(CGBox* other, bool tryLock) {
  // An empty other adds nothing, so the box is left as it is without being locked.
  if (other->m_zeroSize) return;
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  if (m_zeroSize) {
    Initialize(&other->m_min, &other->m_max, other->m_corners, tryLock);
    return;
  }
  // The merged box is the one ComputeBoundingBox fits around both boxes' sixteen corners, stored
  // by Initialize under the lock already held.
  D3DXVECTOR3 points[16];
  for (int i = 0; i < 8; ++i) {
    points[i] = m_corners[i];
    points[8 + i] = other->m_corners[i];
  }
  D3DXVECTOR3 mn, mx, corners[8];
  ComputeBoundingBox(points, 16, &mn, &mx, corners);
  Initialize(&mn, &mx, corners, tryLock);
}

void CGBox::ComputeBoundingSphere(CGSphere* out, bool tryLock) {
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  if (m_zeroSize) {
    out->InitializeZeroSize();
    return;
  }
  // The center is the midpoint of min and max, and the radius is the farthest corner from it: a
  // box from (0,0,0) to (2,2,2) gives center (1,1,1) and radius about 1.732.
  D3DXVECTOR3 center = GetCenterFS();
  float radius = 0;
  for (const D3DXVECTOR3& c : m_corners) radius = std::max(radius, Distance(center, c));
  out->Initialize(radius, &center);
}

void CGBox::TransformCoord(const D3DXMATRIX* matrix, bool tryLock) {
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  // Min and max move as the two ends of one diagonal, so they need not stay component-wise
  // extremes: a half turn about y sends min (-1,-1,-1) to (1,-1,1).
  D3DXVec3TransformCoord(&m_min, &m_min, matrix);
  D3DXVec3TransformCoord(&m_max, &m_max, matrix);
  for (D3DXVECTOR3& c : m_corners) D3DXVec3TransformCoord(&c, &c, matrix);
  D3DXVECTOR3 zero(0, 0, 0);
  // A matrix that sends both ends onto the origin leaves no extent, so the box becomes zero size.
  if (m_min == zero && m_max == zero) InitializeZeroSize(tryLock);
}

void CGBox::ComputeAxisAlignedBoundingBox(bool tryLock) {
  LockBox(tryLock);
  CBoxLockScope unlock(m_lock);
  if (m_min == m_max) {
    InitializeZeroSize(false);
    return;
  }
  // Both accumulators start at a real point of the box, then min, max and all eight corners are
  // folded in; Initialize then regenerates axis-aligned corners, so the old orientation is
  // dropped.
  D3DXVECTOR3 mn = m_min, mx = m_min;
  D3DXVec3Minimize(&mn, &mn, &m_max);
  D3DXVec3Maximize(&mx, &mx, &m_max);
  for (const D3DXVECTOR3& c : m_corners) {
    D3DXVec3Minimize(&mn, &mn, &c);
    D3DXVec3Maximize(&mx, &mx, &c);
  }
  Initialize(&mn, &mx, tryLock);
}

// Edge lengths are measured from corner 5 and are unchanged by rotation and translation, so they
// hold after TransformCoord with such a matrix.
float CGBox::GetWidthFS() const { return Distance(m_corners[5], m_corners[1]); }
float CGBox::GetHeightFS() const { return Distance(m_corners[5], m_corners[7]); }
float CGBox::GetDepthFS() const { return Distance(m_corners[5], m_corners[4]); }
float CGBox::GetSmallestEdgeSizeFS() const { return std::min({GetWidthFS(), GetHeightFS(), GetDepthFS()}); }

// The midpoint of the diagonal's ends, which an affine transform keeps at the box's center.
D3DXVECTOR3 CGBox::GetCenterFS() const { return (m_min + m_max) / 2.0f; }

void CGBox::GetAxes(D3DXVECTOR3* right, D3DXVECTOR3* top, D3DXVECTOR3* back) const {
  // Right, top and back run from corner 5's edges; for an untransformed box they are +x, +y and
  // +z.
  D3DXVECTOR3 axes[3] = {m_corners[1] - m_corners[5], m_corners[5] - m_corners[7], m_corners[4] - m_corners[5]};
  bool valid[3];
  int degenerate = 0;
  for (int i = 0; i < 3; ++i) {
    float length = D3DXVec3Length(&axes[i]);
    // An edge of zero, infinite or NaN length gives no direction.
    valid[i] = length > 0 && std::isfinite(length);
    if (valid[i])
      axes[i] /= length;
    else
      ++degenerate;
  }
  if (degenerate == 1) {
    // The missing axis of a flat box completes the other two.
    int i = valid[0] ? (valid[1] ? 2 : 1) : 0;
    D3DXVec3Cross(&axes[i], &axes[(i + 1) % 3], &axes[(i + 2) % 3]);
    D3DXVec3Normalize(&axes[i], &axes[i]);
  } else if (degenerate > 1) {
    // With two or more axes lost there is nothing to orient by, so the world axes are used
    // instead.
    const D3DXVECTOR3 frame[3] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)};
    for (int i = 0; i < 3; ++i) axes[i] = frame[i];
  }
  *right = axes[0];
  *top = axes[1];
  *back = axes[2];
}

// Each face normal is the negation of its opposite face's normal, so only right, top and back come
// from GetAxes.
D3DXVECTOR3 CGBox::GetFrontFaceNormalFS() const { return -GetBackFaceNormalFS(); }
D3DXVECTOR3 CGBox::GetBackFaceNormalFS() const {
  D3DXVECTOR3 r, t, b;
  GetAxes(&r, &t, &b);
  return b;
}
D3DXVECTOR3 CGBox::GetTopFaceNormalFS() const {
  D3DXVECTOR3 r, t, b;
  GetAxes(&r, &t, &b);
  return t;
}
D3DXVECTOR3 CGBox::GetBottomFaceNormalFS() const { return -GetTopFaceNormalFS(); }
D3DXVECTOR3 CGBox::GetLeftFaceNormalFS() const { return -GetRightFaceNormalFS(); }
D3DXVECTOR3 CGBox::GetRightFaceNormalFS() const {
  D3DXVECTOR3 r, t, b;
  GetAxes(&r, &t, &b);
  return r;
}

DWORD CGBox::ComputeRayBoxIntersections(D3DXVECTOR3 out[2], D3DXVECTOR3* origin, D3DXVECTOR3* direction, bool tryLock) {
  return RayCrossings(out, nullptr, origin, direction, tryLock);
}

DWORD CGBox::ComputeRayBoxIntersections2(D3DXVECTOR3 out[2], EBoxFace faces[2], D3DXVECTOR3* origin,
                                         D3DXVECTOR3* direction, bool tryLock) {
  return RayCrossings(out, faces, origin, direction, tryLock);
}

DWORD CGBox::RayCrossings(D3DXVECTOR3 out[2], EBoxFace faces[2], D3DXVECTOR3* origin, D3DXVECTOR3* direction,
                          bool tryLock) {
  // The outputs are reset first, so a call that finds nothing returns 0 with zero points and eNone
  // faces.
  out[0] = out[1] = D3DXVECTOR3(0, 0, 0);
  if (faces) faces[0] = faces[1] = eNone;
  // The box is copied under its lock and let go: the copies worked on below
  // take locks of their own, and a box is a leaf, under which no lock is
  // waited for.
  std::optional<CGBox> copied;
  {
    LockBox(tryLock);
    CBoxLockScope unlock(m_lock);
    // An empty box has no surface to cross.
    if (m_zeroSize) return 0;
    copied.emplace(*this);
  }
  const CGBox& source = *copied;

  // Carry a copy of the box to the origin, axis-aligned, stretching from
  // (0, 0, 0) to (width, height, depth).
  CGBox box(source);
  // The three steps move the center to the origin, turn front onto -z and top onto +y, then shift
  // by the min of the turned box's axis-aligned bounds; that min is found on a separate copy so
  // that box keeps its corners.
  D3DXMATRIX t1 = Translation(-source.GetCenterFS());
  box.TransformCoord(&t1, false);
  D3DXMATRIX r;
  D3DXVECTOR3 front = source.GetFrontFaceNormalFS(), top = source.GetTopFaceNormalFS();
  const D3DXVECTOR3 boxFront(0, 0, -1), boxTop(0, 1, 0);
  GetRotationTransform(&r, &front, &top, &boxFront, &boxTop);
  box.TransformCoord(&r, false);
  CGBox aligned(box);
  aligned.ComputeAxisAlignedBoundingBox(false);
  D3DXMATRIX t2 = Translation(-*aligned.GetMinFS());
  box.TransformCoord(&t2, false);
  D3DXMATRIX m, inverse;
  // D3DX multiplies row vectors on the left, so m applies t1, then r, then t2; its inverse carries
  // hits back to the caller's space, and a singular m reports no hits.
  D3DXMatrixMultiply(&m, &t1, &r);
  D3DXMatrixMultiply(&m, &m, &t2);
  if (!D3DXMatrixInverse(&inverse, nullptr, &m)) return 0;
  D3DXVECTOR3 o, d;
  D3DXVec3TransformCoord(&o, origin, &m);
  // The direction goes through TransformNormal, which ignores translation.
  D3DXVec3TransformNormal(&d, direction, &m);

  // The move keeps lengths, so the box-space extents along x, y and z are the source's width,
  // height and depth.
  const float extent[3] = {source.GetWidthFS(), source.GetHeightFS(), source.GetDepthFS()};
  const EBoxFace nearFace[3] = {eLeft, eBottom, eFront};
  const EBoxFace farFace[3] = {eRight, eTop, eBack};
  DWORD count = 0;
  for (int axis = 0; axis < 3 && count < 2; ++axis) {
    // A box without extent along this axis has one plane there, not two.
    int sides = extent[axis] > 0 ? 2 : 1;
    for (int side = 0; side < sides && count < 2; ++side) {
      float at = side ? extent[axis] : 0.0f;
      // The plane has the axis as its normal and d = -at, so it holds the points whose coordinate
      // on that axis equals at: 0 for the near face, the extent for the far one.
      D3DXPLANE plane(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, -at);
      D3DXVECTOR3 point;
      if (GetRayPlaneIntersection(&point, &plane, &o, &d) != RayPlanePoint) continue;
      const float p[3] = {point.x, point.y, point.z};
      // A plane point counts only within the other two extents and ahead of the origin along the
      // direction, so a ray that starts past the box finds nothing behind it.
      bool inside = true;
      for (int other = 0; other < 3; ++other)
        if (other != axis && (p[other] < 0 || p[other] > extent[other])) inside = false;
      D3DXVECTOR3 ahead = point - o;
      if (!inside || GetVectorsPointingDirection(&d, &ahead) != PointingSameSide) continue;
      out[count] = point;
      if (faces) faces[count] = side ? farFace[axis] : nearFace[axis];
      ++count;
    }
  }
  for (DWORD i = 0; i < count; ++i) D3DXVec3TransformCoord(&out[i], &out[i], &inverse);
  // Back in the caller's space the two hits are ordered by ascending z and their faces are swapped
  // along with them: hits at z 5 and 2 come back as 2, then 5.
  if (count == 2 && out[0].z > out[1].z) {
    std::swap(out[0], out[1]);
    if (faces) std::swap(faces[0], faces[1]);
  }
  return count;
}

// ---------------------------------------------------------------------------
// CGSphere

CGSphere& CGSphere::operator=(const CGSphere& other) {
  if (this != &other) Initialize(other.m_radius, &other.m_center);
  return *this;
}

void CGSphere::Initialize(float radius, const D3DXVECTOR3* center) {
  m_radius = radius;
  m_center = *center;
  m_zeroSize = false;
}

void CGSphere::InitializeZeroSize() {
  m_radius = 0;
  m_center = D3DXVECTOR3(0, 0, 0);
  m_zeroSize = true;
}

bool CGSphere::IsSphereBoundariesIntersecting(CGSphere* other, float* distance) {
  // True when the surfaces cross or touch from inside. It is false when either sphere is empty,
  // when they are apart or touch from outside (d equal to the radius sum), or when either lies
  // strictly within the other. With radii 2 and 1, d = 2 gives true and d = 0.5 gives false, since
  // 0.5 + 1 < 2. The distance is written only past the empty check.
  if (m_zeroSize || other->m_zeroSize) return false;
  float d = Distance(m_center, other->m_center);
  if (distance) *distance = d;
  if (m_radius + other->m_radius <= d) return false;
  if (other->m_radius > m_radius + d) return false;
  return d + other->m_radius >= m_radius;
}

bool CGSphere::IsInnerSphere(CGSphere* other) {
  if (m_zeroSize) return true;
  if (other->m_zeroSize) return false;
  // This sphere's farthest point is d plus its radius from other's center; it must be within
  // other's radius, and equality counts.
  return other->m_radius >= Distance(m_center, other->m_center) + m_radius;
}

float CGSphere::GetRadiusWS(const D3DXMATRIX* matrix, bool tryLock) {
  // Zero radius returns at once. A half-edge of r/sqrt(3) puts the cube's corners on the sphere.
  // For r = sqrt(3) the cube spans -1 to 1, and a scale by 2 puts its corners 2·sqrt(3) from the
  // center, twice the radius.
  if (m_radius == 0) return 0;
  // The cube inscribed in the sphere, carried by the matrix.
  float half = m_radius / std::sqrt(3.0f);
  D3DXVECTOR3 mn(-half, -half, -half), mx(half, half, half);
  CGBox cube;
  cube.Initialize(&mn, &mx, tryLock);
  cube.TransformCoord(matrix, tryLock);
  CGSphere sphere;
  cube.ComputeBoundingSphere(&sphere, tryLock);
  return sphere.m_radius;
}

bool CGSphere::GetSphereSphereCollision(CGSphere* other, D3DXVECTOR3* targetA, D3DXVECTOR3* targetB, D3DXVECTOR3* outA,
                                        D3DXVECTOR3* outB, D3DXVECTOR3* contact) {
  *outA = *outB = *contact = D3DXVECTOR3(0, 0, 0);
  // The outputs were zeroed above, so every false return leaves them at the origin.
  if (m_zeroSize || other->m_zeroSize) return false;
  const D3DXVECTOR3& a0 = m_center;
  const D3DXVECTOR3& b0 = other->m_center;
  float s = m_radius + other->m_radius;
  // Spheres that already touch or overlap at the start report no collision.
  if (s >= Distance(a0, b0)) return false;
  D3DXVECTOR3 d = a0 - b0;
  D3DXVECTOR3 moveA = *targetA - a0, moveB = *targetB - b0;
  D3DXVECTOR3 v = moveA - moveB;
  // With d = a0 - b0 and v the relative motion, the centers are s apart when a·t² + 2·b·t + c - s²
  // = 0; b is half the linear coefficient, which the discriminant below matches.
  float a = D3DXVec3Dot(&v, &v), b = D3DXVec3Dot(&d, &v), c = D3DXVec3Dot(&d, &d);
  // Without relative motion there is no contact.
  if (a == 0) return false;
  // c - b²/a is the squared closest approach along the whole line of motion; above s² the spheres
  // never meet.
  if (c - b * b / a > s * s) return false;
  float discriminant = b * b - (c - s * s) * a;
  if (discriminant < 0) return false;
  // The smaller root is the first contact, and only t in (0, 1] lies within this move. With A of
  // radius 1 moving from the origin to (8,0,0) and B of radius 1 resting at (10,0,0): a = 64, b =
  // -80, c = 100, discriminant 256, t = (80 - 16)/64 = 1, and outA is (8,0,0), 2 from B.
  float t = (-b - std::sqrt(discriminant)) / a;
  if (!(t > 0 && t <= 1)) return false;
  *outA = a0 + moveA * t;
  *outB = b0 + moveB * t;
  // The contact point lies on A's surface towards B's starting center, not towards B's center at
  // contact.
  D3DXVECTOR3 towards = b0 - a0;
  D3DXVec3Normalize(&towards, &towards);
  *contact = a0 + towards * m_radius;
  return true;
}

// ---------------------------------------------------------------------------

void BoxToBoxTransform(D3DXMATRIX& out, CGBox* source, D3DXMATRIX* sourceTransform, CGBox* target,
                       D3DXMATRIX* targetTransform, bool tryLock) {
  // The result stays the identity when either box is missing or is empty after its transform.
  D3DXMatrixIdentity(&out);
  if (!source || !target) return;
  // The transforms are applied to copies and always wait for the lock; tryLock reaches only the
  // bounding-sphere calls.
  CGBox to(*target);
  if (targetTransform) to.TransformCoord(targetTransform, false);
  if (to.IsZeroSizeBox()) return;
  CGBox from(*source);
  if (sourceTransform) from.TransformCoord(sourceTransform, false);
  if (from.IsZeroSizeBox()) return;

  CGSphere toSphere, fromSphere;
  to.ComputeBoundingSphere(&toSphere, tryLock);
  from.ComputeBoundingSphere(&fromSphere, tryLock);
  // The per-axis scale is target size over source size, or 1 where either is zero: widths 4 and 2
  // give 2.
  auto ratio = [](float target, float source) { return target > 0 && source > 0 ? target / source : 1.0f; };
  D3DXVECTOR3 scale(ratio(to.GetWidthFS(), from.GetWidthFS()), ratio(to.GetHeightFS(), from.GetHeightFS()),
                    ratio(to.GetDepthFS(), from.GetDepthFS()));
  // The sphere centers are the boxes' min-max midpoints, so this moves the source's center onto
  // the target's.
  D3DXVECTOR3 translation = *toSphere.GetCenterFS() - *fromSphere.GetCenterFS();
  D3DXVECTOR3 fromFront = from.GetFrontFaceNormalFS(), fromTop = from.GetTopFaceNormalFS();
  D3DXVECTOR3 toFront = to.GetFrontFaceNormalFS(), toTop = to.GetTopFaceNormalFS();
  // MatrixTransformation gets the translation, the source center as pivot, both boxes' front and
  // top normals, and the scale.
  MatrixTransformation(&out, &translation, fromSphere.GetCenterFS(), &fromFront, &fromTop, &toFront, &toTop, &scale);
}
