// What a loaded scene holds that a user sees and another program reads, as
// one canonical text, and the round trip that compares it: a scene loaded,
// saved and loaded again holds the same values, and its save saved again
// is the same bytes. The round-trip tests (tests/host) and the batch fuzzer
// (tests/fuzz) share it.
#pragma once

#include <batchmode.h>

#include <string>

class CFrame;

// Every object below frame (the frame itself left out), depth first in the
// order of the child lists, one value a line, each line indented by its
// depth. The scene's top-level materials come first: the Material objects
// that frame holds and those of the world's list (frame's world, which holds
// the one file loaded) are one place, for a .x save writes the frame's
// children as the file's top-level objects and the load of that file puts a
// top-level material into the world's list (a .3ds import hangs the
// materials its meshes share below the frame). Each object's kind and
// name; a frame's kind and matrix; an X-file mesh's vertices, faces and
// parts (normals, texture coordinates, vertex colours, face wraps, material
// list); a Direct3D mesh's vertices with every component of its vertex
// format, its faces with their attributes and its materials (colours,
// power, texture name, and the Material object that names each); each
// material's colours, power and texture name; skin weights; animation sets,
// animations and their keys. Floats are written
// with 9 significant digits, which tell every float apart. An object that
// the walk reaches more than once (through references, or a material that
// Direct3D meshes name) is written whole the first time, marked "#n", and as
// "= #n" after that: a copy and a share differ.
// What no file form holds, and what does not show, is left out, each where
// it is written: the order of a Direct3D mesh's vertices in its buffer (they
// are numbered by their first use) and of the entries of skin weights, the
// parts that a Direct3D mesh's load read (it draws and writes its own), the
// alpha of every colour of a material but the diffuse one, skin weights
// that weigh no vertex; an empty name is no name, an empty texture name no
// texture, a frame without a matrix has the identity. A stand-in that
// Direct3D meshes share past their materials is compared as it stands
// (unnamed, past the materials) while their lists agree, which the save
// writes once; where they differ (a mesh changed since the load) the save
// names it and writes it as a material of each, and the comparison of such
// a scene stops short there.
//
// form tells what a form of file holds, for values compared across it.
struct SSceneValuesForm {
  bool identifierNames = false;  // names as .x identifiers, as a text file writes them
  bool colourBytes = false;      // material colours in the 8 bits a channel of a .3ds file
  bool ambient = true;           // the ambient colours of the materials, which a .x file does not hold
};
std::string SceneValues(CFrame* frame, const SSceneValuesForm& form = {});

// The values of input as the batch mode loads it, its meshes as Direct3D
// meshes (dxMeshes 1) or X-file meshes (0); empty when it does not load.
std::string LoadedSceneValues(const std::string& input, int dxMeshes, const SSceneValuesForm& form = {});

// Where two texts of SceneValues differ: the first differing lines of each,
// with the lines before them; empty when they are the same.
std::string SceneValuesDifference(const std::string& expected, const std::string& actual);

// One road of a round trip: how a scene is saved and loaded again.
struct SRoundTripRoad {
  const char* name;       // "text", "binary", "compressed" or ".3ds"
  DWORD format;           // the .x format (unused for .3ds)
  const char* extension;  // of the saved files: ".x" or ".3ds"
  SSceneValuesForm form;  // what the saved file holds
};
// The four roads: the three .x formats and the .3ds file.
extern const SRoundTripRoad kTextRoad, kBinaryRoad, kCompressedRoad, k3dsRoad;

// What a round trip found.
struct SRoundTripResult {
  bool loaded = false;  // the input loaded; nothing else was tried otherwise
  bool saved = false;   // and was saved; nothing else was tried otherwise
  std::string failure;  // empty when the round trip held
};

// The round trip of input through road, its meshes loaded as Direct3D meshes
// (dxMeshes 1) or X-file meshes (0), by the batch mode: the input is loaded
// (its values A) and saved as folder/"saved" + extension; that file is loaded
// again (its values B) and saved as folder/"saved_again" + extension. It
// holds when each step succeeds, B is A, and the two saves are the same
// bytes. The values are those that the saved file holds, and the ambient
// colours only where the input holds them too (a .3ds file; a .x file's
// materials have none). The saved files are left in folder. When the environment variable
// VOREVER_SCENE_VALUES names a folder, the values A and B of a round trip
// that changed them are written there whole.
SRoundTripResult CheckRoundTrip(const std::string& input, int dxMeshes, const SRoundTripRoad& road,
                                const std::string& folder);
