// The fixtures whose meshes hold less than their counts could: fewer texture
// pairs than vertices, a face of two corners, faces naming more materials
// than the list claims; with the triangles that each file holds.
#pragma once

#include <windows.h>

namespace scene_test {

struct SShortMesh {
  const char* fixture;
  DWORD triangles;
};

inline constexpr SShortMesh kShortMeshes[] = {
    {"mesh_quad_three_texture_pairs.x", 2},
    {"mesh_two_corner_face.x", 1},
    {"mesh_three_materials_two_claimed.x", 3},
};

}  // namespace scene_test
