// The settings record CONFIGFILE, stored raw as the 540 bytes of "Config.dat"
// in the program folder, and the copies of its program-wide fields in the
// host's APPOPTIONS.
#pragma once

#include <afx.h>
#include <d3d8types.h>
#include <windows.h>

#include <cstddef>

struct CONFIGFILE {
  D3DCOLORVALUE cvBackground;      // background of the 3D views
  D3DCOLORVALUE cvLightsDiffuse;   // default directional lights
  D3DCOLORVALUE cvLightsSpecular;  //
  D3DCOLORVALUE cvAmbient;         // the ambient light
  BYTE bLightFromBack;             // which directional lights are made
  BYTE bLightFromBottom;
  BYTE bLightFromFront;
  BYTE bLightFromLeft;
  BYTE bLightFromRight;
  BYTE bLightFromTop;
  BYTE bAmbientOn;
  BYTE bDiffuseForAmbientColor;  // a material's diffuse colour is its ambient colour too
  // Connectivity-mesh reduction.
  float fReductionPercent;  // largest share of triangles removed
  BYTE bAllowMidpoint;      // an edge may contract to its midpoint
  float fMaxNormalAngle;    // degrees
  float fMaxAreaChangePercent;
  float fFaceAreaFactor;  // times the average triangle area
  // Display.
  DWORD dwShadeMode;  // 0 Gouraud, 1 flat
  DWORD dwFillMode;   // 0 solid, 1 wireframe
  BYTE bShowActiveEdges;
  BYTE bShowActiveVertices;
  BYTE bShowRemovedVertices;
  BYTE bColorCreatedTriangles;
  D3DCOLORVALUE cvActiveEdges;
  D3DCOLORVALUE cvActiveVertices;
  D3DCOLORVALUE cvRemovedVertices;
  D3DCOLORVALUE cvCreatedTriangles;
  // Progressive meshes.
  DWORD dwReductionMethod;  // 0 progressive mesh, else connectivity mesh
  float fPMeshPercent;      // level of detail shown for the selected one
  DWORD dwPMeshByVertices;  // 0 by faces, else by vertices
  float fWeightBoundary;    // vertex attribute weights of the generation
  float fWeightDiffuse;
  float fWeightNormal;
  float fWeightPosition;
  float fWeightSpecular;
  float fWeightTexture;
  // Program-wide options, kept in APPOPTIONS while the program runs.
  DWORD dwXFileFormat;  // bit 0 text (else binary), bit 1 compressed
  BYTE bSaveTemplates;
  // Non-zero: the batch mode loads meshes as Direct3D meshes. It sits in
  // the padding after bSaveTemplates, which the defaults leave as it was
  // (zero in a new file), so the record keeps its 540 bytes and layout.
  BYTE bLoadDXMeshes;
  DWORD dw3dsLoadingMethod;    // 0 direct import, else conversion by conv3ds
  float fConvAlphaAdd;         // conv3ds -z; 0 leaves both alpha options out
  BYTE bConvSingleMesh;        // -m
  float fConvAlphaUnder;       // -Z
  BYTE bConvNoFrameTransform;  // -f
  BYTE bConvFlattenHierarchy;  // -h
  BYTE bConvNoTexture;         // -t
  BYTE bConvReverseWinding;    // -r
  float fConvScaling;          // -s, when above 0
  char szConvTextureExt[5];    // -e, at most 4 characters
  BYTE bConvLightwave;         // the fixed Lightwave arguments
  DWORD dwConvVerbose;         // -v0 to -v3
  BYTE bConvWrapTopFrame;      // -T
  BYTE bReverse3dsWinding;     // direct import keeps each face's vertex order
  // Progressive-mesh checks.
  BYTE bAreaCheck;
  float fAreaTolerancePercent;
  BYTE bVolumeCheck;
  float fVolumeTolerancePercent;
  char szImportFolder[260];  // empty: the samples folder
  D3DCOLORVALUE cvSelectedPMesh;
};

static_assert(sizeof(CONFIGFILE) == 540);
static_assert(offsetof(CONFIGFILE, cvBackground) == 0);
static_assert(offsetof(CONFIGFILE, cvLightsDiffuse) == 16);
static_assert(offsetof(CONFIGFILE, cvLightsSpecular) == 32);
static_assert(offsetof(CONFIGFILE, cvAmbient) == 48);
static_assert(offsetof(CONFIGFILE, bLightFromBack) == 64);
static_assert(offsetof(CONFIGFILE, bLightFromBottom) == 65);
static_assert(offsetof(CONFIGFILE, bLightFromFront) == 66);
static_assert(offsetof(CONFIGFILE, bLightFromLeft) == 67);
static_assert(offsetof(CONFIGFILE, bLightFromRight) == 68);
static_assert(offsetof(CONFIGFILE, bLightFromTop) == 69);
static_assert(offsetof(CONFIGFILE, bAmbientOn) == 70);
static_assert(offsetof(CONFIGFILE, bDiffuseForAmbientColor) == 71);
static_assert(offsetof(CONFIGFILE, fReductionPercent) == 72);
static_assert(offsetof(CONFIGFILE, bAllowMidpoint) == 76);
static_assert(offsetof(CONFIGFILE, fMaxNormalAngle) == 80);
static_assert(offsetof(CONFIGFILE, fMaxAreaChangePercent) == 84);
static_assert(offsetof(CONFIGFILE, fFaceAreaFactor) == 88);
static_assert(offsetof(CONFIGFILE, dwShadeMode) == 92);
static_assert(offsetof(CONFIGFILE, dwFillMode) == 96);
static_assert(offsetof(CONFIGFILE, bShowActiveEdges) == 100);
static_assert(offsetof(CONFIGFILE, bShowActiveVertices) == 101);
static_assert(offsetof(CONFIGFILE, bShowRemovedVertices) == 102);
static_assert(offsetof(CONFIGFILE, bColorCreatedTriangles) == 103);
static_assert(offsetof(CONFIGFILE, cvActiveEdges) == 104);
static_assert(offsetof(CONFIGFILE, cvActiveVertices) == 120);
static_assert(offsetof(CONFIGFILE, cvRemovedVertices) == 136);
static_assert(offsetof(CONFIGFILE, cvCreatedTriangles) == 152);
static_assert(offsetof(CONFIGFILE, dwReductionMethod) == 168);
static_assert(offsetof(CONFIGFILE, fPMeshPercent) == 172);
static_assert(offsetof(CONFIGFILE, dwPMeshByVertices) == 176);
static_assert(offsetof(CONFIGFILE, fWeightBoundary) == 180);
static_assert(offsetof(CONFIGFILE, fWeightDiffuse) == 184);
static_assert(offsetof(CONFIGFILE, fWeightNormal) == 188);
static_assert(offsetof(CONFIGFILE, fWeightPosition) == 192);
static_assert(offsetof(CONFIGFILE, fWeightSpecular) == 196);
static_assert(offsetof(CONFIGFILE, fWeightTexture) == 200);
static_assert(offsetof(CONFIGFILE, dwXFileFormat) == 204);
static_assert(offsetof(CONFIGFILE, bSaveTemplates) == 208);
static_assert(offsetof(CONFIGFILE, bLoadDXMeshes) == 209);
static_assert(offsetof(CONFIGFILE, dw3dsLoadingMethod) == 212);
static_assert(offsetof(CONFIGFILE, fConvAlphaAdd) == 216);
static_assert(offsetof(CONFIGFILE, bConvSingleMesh) == 220);
static_assert(offsetof(CONFIGFILE, fConvAlphaUnder) == 224);
static_assert(offsetof(CONFIGFILE, bConvNoFrameTransform) == 228);
static_assert(offsetof(CONFIGFILE, bConvFlattenHierarchy) == 229);
static_assert(offsetof(CONFIGFILE, bConvNoTexture) == 230);
static_assert(offsetof(CONFIGFILE, bConvReverseWinding) == 231);
static_assert(offsetof(CONFIGFILE, fConvScaling) == 232);
static_assert(offsetof(CONFIGFILE, szConvTextureExt) == 236);
static_assert(offsetof(CONFIGFILE, bConvLightwave) == 241);
static_assert(offsetof(CONFIGFILE, dwConvVerbose) == 244);
static_assert(offsetof(CONFIGFILE, bConvWrapTopFrame) == 248);
static_assert(offsetof(CONFIGFILE, bReverse3dsWinding) == 249);
static_assert(offsetof(CONFIGFILE, bAreaCheck) == 250);
static_assert(offsetof(CONFIGFILE, fAreaTolerancePercent) == 252);
static_assert(offsetof(CONFIGFILE, bVolumeCheck) == 256);
static_assert(offsetof(CONFIGFILE, fVolumeTolerancePercent) == 260);
static_assert(offsetof(CONFIGFILE, szImportFolder) == 264);
static_assert(offsetof(CONFIGFILE, cvSelectedPMesh) == 524);

// Sets every field to its built-in default (padding is left as it was).
void SetDefaultConfigData(CONFIGFILE& cf);

// What a number of the settings may hold: what the control that sets it
// allows (an up-down's or a slider's range, the colour dialog's 0 to 1), or
// any finite number for a free text field. One table holds them: the forms
// take their up-down ranges from it and refuse a number outside it as it is
// typed, and ReadConfigFile replaces a number read outside it.
struct SSettingRange {
  float lowest;
  float highest;
  // NaN lies in no range.
  bool Holds(float value) const { return value >= lowest && value <= highest; }
};
// The range of a number of the record.
SSettingRange GetSettingRange(float CONFIGFILE::*field);
// The range of each component of a colour of the record.
SSettingRange GetSettingRange(D3DCOLORVALUE CONFIGFILE::*field);

// "Config.dat" in the user's settings folder (GetSettingsDirectory).
CString GetConfigFilePath();

// Zeroes cf and reads the first 540 bytes of "Config.dat", its two text
// fields cut to stay terminated; false when the file cannot be opened or is
// shorter (cf then holds what was read, then zeros). A value of a whole
// record that is no finite number, or lies outside what the control that
// sets it allows (its GetSettingRange: a percentage from 0 to 100, a
// tolerance or a weight from 0 to 32767, a colour component from 0 to 1; or
// one of the choices of a radio button), takes its built-in value; the first
// time in the process a message box names the settings so replaced (and,
// when the file is read-only, says that they are not kept). A
// "Config.dat" that is no regular file (a folder, a pipe, a device, or a
// link to one) is neither read nor ever written: the first time in the
// process a message box says so, and the file is left as it is.
bool ReadConfigFile(CONFIGFILE& cf);
// Sets the defaults and writes them as "Config.dat". False when the file
// cannot be written (the first time in the process a message box says why);
// cf keeps the defaults. The settings folder is made when missing; the
// record is written to a file of its own there and then renamed into place,
// so that a program reading the file at the same time reads a whole one.
bool CreateDefaultConfigFile(CONFIGFILE& cf);
// Writes cf as "Config.dat" in the same way. False when it cannot.
bool SaveConfigFile(CONFIGFILE& cf);
// Whether "Config.dat" is cf byte for byte, and no longer: a record read
// from it that nothing replaced or cut.
bool ConfigFileHolds(const CONFIGFILE& cf);
// Whether "Config.dat" is a regular file that its owner made read-only (its
// mode grants the owner no writing). Such a file is never written, whoever
// runs the program: the writes above fail, told once as a file that cannot
// be written ("Permission denied"), and it is left as it is.
bool ConfigFileIsReadOnly();
// The file's record, written back at once as exactly 540 bytes when the file
// does not hold it so already (longer, or with values replaced or cut) and
// is not read-only (the record then serves the run as it was taken, and the
// message of the values replaced says that they are not kept); or, when it
// is missing or short, the defaults, written to it. False when writing
// fails or the file is no regular file (cf then holds the defaults).
bool GetConfigData(CONFIGFILE& cf);

// Copies the program-wide fields of cf into the host's APPOPTIONS; an empty
// import folder becomes the samples folder.
void SetAppOptions(CONFIGFILE& cf);
// Stores the program-wide members of APPOPTIONS in "Config.dat", keeping the
// file's other fields. False when the file cannot be read or written.
bool SaveAppOptions();
