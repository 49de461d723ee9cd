// The level of detail of a progressive mesh: percentages of the maximum
// count, held to the full-detail volume and area when the settings ask.
#include <configfile.h>
#include <dx_thread.h>

#include <cmath>

#include "dxmesh_internal.h"
#include "dxpmesh.h"
#include "objectlock.h"

namespace {

// |m − r| × 100 / r, in single precision.
float Deviation(float measure, float reference) { return std::fabs(measure - reference) * 100.0f / reference; }

// Multiplies in long double so that a large count keeps its precision, then truncates toward zero.
// For example, max 1000 at 33.3 percent gives 333, and max 7 at 50 percent gives 3.
DWORD TargetCount(DWORD max, float percent) {
  return static_cast<DWORD>(static_cast<long double>(max) * percent / 100.0L);
}

// The text that SetCount throws names the Direct3D call for the kind of count that failed.
const char* CountMessage(bool byVertices) {
  return byVertices ? "\nm_pPMesh->SetNumVertices() failed." : "\nm_pPMesh->SetNumFaces() failed.";
}

// Sets the vertex or face count and throws the message as a const char* when the call fails, so
// each caller's failure reaches its own caller.
void SetCount(ID3DXPMesh* pmesh, bool byVertices, DWORD count) {
  if (FAILED(byVertices ? pmesh->SetNumVertices(count) : pmesh->SetNumFaces(count))) throw CountMessage(byVertices);
}

DWORD CountOf(ID3DXPMesh* pmesh, bool byVertices) {
  return byVertices ? pmesh->GetNumVertices() : pmesh->GetNumFaces();
}

}  // namespace

// Sets the count to percent of the maximum. Then, if config asks, it checks the bounding-box
// volume and afterwards the surface area against the full-detail values, and goes back to the
// previous count when either is out of tolerance. A deleted mesh, or one without a progressive
// mesh, is left alone. Every path that does not throw returns true.
bool CDXPMesh::SetLevel(bool byVertices, float percent, CONFIGFILE* config, bool tryLock) {
  CDXPMesh* mesh = this;
  CObjectLock lock(mesh, tryLock);
  if (mesh->IsDeleted() || !mesh->GetPMesh()) return true;
  CMeshBufferLock buffers(mesh, tryLock);
  ID3DXPMesh* pmesh = mesh->GetPMesh();
  const DWORD now = CountOf(pmesh, byVertices);
  const DWORD max = byVertices ? pmesh->GetMaxVertices() : pmesh->GetMaxFaces();
  const DWORD target = TargetCount(max, percent);
  // An unchanged count skips both checks, since the mesh is already as it was measured.
  if (target == now) return true;
  SetCount(pmesh, byVertices, target);
  // Without settings the new count stands unchecked.
  if (!config) return true;
  const float volumeReference = mesh->GetOriginalBoundingBoxVolume();
  // A zero reference is skipped because Deviation divides by it.
  if (config->bVolumeCheck && volumeReference != 0) {
    float volume = 0;
    if (!mesh->ComputeBoundingBoxVolume(volume, nullptr, tryLock)) throw "\nComputeBoundingBoxVolume() failed.";
    // For example, a reference of 200 and a volume of 190 deviate by 5 percent, which a tolerance
    // of 4 rejects.
    if (Deviation(volume, volumeReference) > config->fVolumeTolerancePercent) {
      // Returns at once, so the area is never checked at a count that was undone.
      SetCount(pmesh, byVertices, now);
      return true;
    }
  }
  const float areaReference = mesh->GetOriginalMeshSurfaceArea();
  if (config->bAreaCheck && areaReference != 0) {
    float area = 0;
    if (!mesh->ComputeSurfaceArea(area, nullptr, tryLock)) throw "\nm_pPMesh->ComputeSurfaceArea() failed.";
    // A volume within tolerance does not protect the count: an area out of tolerance restores the
    // previous count as well.
    if (Deviation(area, areaReference) > config->fAreaTolerancePercent) SetCount(pmesh, byVertices, now);
  }
  return true;
}

bool CDXPMesh::SetNumFaces(float percent, CONFIGFILE* config, bool tryLock) {
  return SetLevel(false, percent, config, tryLock);
}

bool CDXPMesh::SetNumVertices(float percent, CONFIGFILE* config, bool tryLock) {
  return SetLevel(true, percent, config, tryLock);
}

// Raises the count from n, one step at a time, until the chosen measure is within tolerance. The
// result is the count reached; when no count up to max complies, n ends one past max, with the
// mesh left at max.
DWORD CDXPMesh::Comply(DWORD n, DWORD max, bool byVertices, bool volume, float reference, float tolerance,
                       CDXThread* thread) {
  auto deviation = [&] {
    float measure = 0;
    if (volume) {
      if (!ComputeBoundingBoxVolume(measure, thread, false)) throw "\nComputeBoundingBoxVolume() failed.";
    } else if (!ComputeSurfaceArea(measure, thread, false)) {
      throw "\nm_pPMesh->ComputeSurfaceArea() failed.";
    }
    return Deviation(measure, reference);
  };
  // One count at a time from n up: the measure does not shrink steadily as
  // the count grows, so the first count within tolerance is found only by
  // trying each. A count that leaves the mesh as it was keeps the deviation
  // measured last.
  float off = deviation();
  while (off > tolerance) {
    // Each step waits while the job is paused; a false wait throws to end the job.
    if (thread && !thread->WaitForThreadPlayingEvent()) throw "\nInfo: Killing thread";
    if (++n > max) break;
    const DWORD before = CountOf(m_pPMesh, byVertices);
    SetCount(m_pPMesh, byVertices, n);
    if (CountOf(m_pPMesh, byVertices) != before) off = deviation();
  }
  return n;
}

// Sets the count to percent of the maximum, then raises it until the volume complies, and from
// there until the area complies. The area pass only raises the count further and does not check
// the volume again. Unlike SetLevel, it sets the count even when it is unchanged, and it never
// restores the previous one.
bool CDXPMesh::SetCompliantLevel(bool byVertices, float percent, CONFIGFILE* config, CDXThread* thread,
                                 bool tryLock) {
  CDXPMesh* mesh = this;
  CObjectLock lock(mesh, tryLock);
  if (mesh->IsDeleted() || !mesh->GetPMesh()) return true;
  CMeshBufferLock buffers(mesh, tryLock);
  ID3DXPMesh* pmesh = mesh->GetPMesh();
  const DWORD max = byVertices ? pmesh->GetMaxVertices() : pmesh->GetMaxFaces();
  DWORD n = TargetCount(max, percent);
  SetCount(pmesh, byVertices, n);
  if (!config) return true;
  const float volumeReference = mesh->GetOriginalBoundingBoxVolume();
  if (config->bVolumeCheck && volumeReference != 0)
    n = Comply(n, max, byVertices, true, volumeReference, config->fVolumeTolerancePercent, thread);
  const float areaReference = mesh->GetOriginalMeshSurfaceArea();
  if (config->bAreaCheck && areaReference != 0)
    n = Comply(n, max, byVertices, false, areaReference, config->fAreaTolerancePercent, thread);
  return true;
}

bool CDXPMesh::SetCompliantNumFaces(float percent, CONFIGFILE* config, CDXThread* thread, bool tryLock) {
  return SetCompliantLevel(false, percent, config, thread, tryLock);
}

// The tryLock argument is ignored, and false is always passed on.
bool CDXPMesh::SetCompliantNumVertices(float percent, CONFIGFILE* config, CDXThread* thread, bool) {
  return SetCompliantLevel(true, percent, config, thread, false);
}

// Returns 0 without calling Direct3D when the mesh is deleted or absent; otherwise it returns the
// call's own result.
HRESULT CDXPMesh::SetNumFaces(DWORD count, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_pPMesh) return 0;
  CMeshBufferLock buffers(this, tryLock);
  return m_pPMesh->SetNumFaces(count);
}

HRESULT CDXPMesh::SetNumVertices(DWORD count, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_pPMesh) return 0;
  CMeshBufferLock buffers(this, tryLock);
  return m_pPMesh->SetNumVertices(count);
}

// tolerance is a ratio rather than a percent, and only the area is checked. Each exceeds call sets
// the count before measuring, so the mesh is left at the last count tried.
bool CDXPMesh::SetNumFacesOld(float percent, float tolerance) {
  CObjectLock lock(this, false);
  if (IsDeleted() || !m_pPMesh) return true;
  CMeshBufferLock buffers(this, false);
  const DWORD now = m_pPMesh->GetNumFaces();
  const DWORD max = m_pPMesh->GetMaxFaces();
  const DWORD target = TargetCount(max, percent);
  if (target == now) return true;
  const float reference = m_fOriginalSurfaceArea;
  if (reference == 0) {
    SetCount(m_pPMesh, false, target);
    return true;
  }
  // |m - r| / r, a ratio rather than a percentage.
  auto exceeds = [&](DWORD count) {
    SetCount(m_pPMesh, false, count);
    float area = 0;
    if (!ComputeSurfaceArea(area, nullptr, false)) throw "\nm_pPMesh->ComputeSurfaceArea() failed.";
    return std::fabs(area - reference) / reference > tolerance;
  };
  DWORD count = target;
  if (target < now) {
    // Down from the current count to the first count out of tolerance.
    for (count = now - 1; count > target && !exceeds(count); --count) {
    }
    // The loop stops at target without measuring it, so target is measured here.
    if (count == target && !exceeds(count)) return true;
  } else if (!exceeds(count)) {
    return true;
  }
  // Up again until the area is within tolerance; the full mesh is the end.
  while (count < max && exceeds(++count)) {
  }
  return true;
}
