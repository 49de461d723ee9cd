// CXFile: reads one .x file into scene objects below a receiving frame and
// the world, and writes a frame's content back into a .x file (text, binary
// or compressed binary).
#pragma once

#include <afxtempl.h>
#include <dxfile.h>
#include <memoryaccount.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CAnimation;
class CBaseMesh;
class CDXMesh;
class CDXThread;
class CFrame;
class CMeshMaterialList;
class CSaveNames;
class CXFileDataList;
class CXFileDataObject;
struct IDirect3DDevice8;

class CXFile {
 public:
  CXFile();
  ~CXFile();
  CXFile(const CXFile&) = delete;
  CXFile& operator=(const CXFile&) = delete;

  // Loads the whole file: top-level frames, meshes, animation sets,
  // animations and skin weights become owned children of root, every other
  // top-level object goes to the world's list. False when the file cannot be
  // read, is malformed, or the job was stopped; then nothing of this load
  // stays attached to root or the world, and GetFailureText says why.
  bool LoadXfile(const char* path, CFrame* root, CXFileDataList& world, char* texturePath, CDXThread* thread);
  // Starts reading and parsing the file at path on a thread of its own, for
  // the next LoadXfile of that path: the window's import reads the file
  // while the document's window is made. That load takes it, waiting for it
  // to end. Nothing starts while another file is still read ahead; one that
  // has ended unused goes at the next read-ahead or load of another path,
  // and DropReadAhead (the program's end) lets it go whatever its state.
  // What fails there is met again, and reported, by the load itself.
  static void ReadAhead(const char* path);
  static void DropReadAhead();
  // Whether a read-ahead of path waits for its load.
  static bool ReadingAhead(const char* path);
  // The next top-level object of an enumeration (DXFILEERR_NOMOREOBJECTS
  // after the last). A failed enumeration is counted for the whole process
  // and skipped; once the process has met ten, that failure is returned, and
  // so is the first failure of every later load.
  static HRESULT GetNextTopLevelObject(IDirectXFileEnumObject* enumeration, IDirectXFileData** data);
  // Failed enumerations of top-level objects in the life of the process (the
  // count stops at ten).
  static int GetFailedTopLevelEnumerationsCount();
  // Loads one data object and everything nested in it. out receives the new
  // object when parent is NULL; data2 is the same object reached through the
  // second enumeration, or NULL.
  bool LoadXfileData2(IDirectXFileData* data, CXFileDataObject* parent, IDirect3DDevice8* device,
                      CXFileDataObject** out, char* texturePath, CDXThread* thread, IDirectXFileData* data2);
  // The first object of this load with that name and, when one exists, that
  // template; NULL for a NULL or empty name. An object is found once it has
  // read its name, before what is nested in it.
  CXFileDataObject* FindXfileDataObject(const char* name, const GUID* guid);
#ifndef NDEBUG
  // Debug builds: the objects and frames that the references of the last
  // load looked at (compared with a name, or entered in an index of names).
  std::size_t GetReferenceLookupVisits() const { return m_referenceLookupVisits; }
#endif

  // Writes the frame's children as the top-level objects of a new file;
  // objects that the hierarchy only refers to are written first. format:
  // DXFILEFORMAT_BINARY, DXFILEFORMAT_TEXT, with DXFILEFORMAT_COMPRESSED
  // added. True also when the frame is marked deleted (nothing is written).
  // A failure shows nothing: GetFailureText says why, for the caller to tell.
  bool SaveXFrame2(CFrame* frame, char* path, DWORD format, bool saveTemplates, CDXThread* thread);
  HRESULT SaveTopLevelObject(CXFileDataObject* object, IDirectXFileSaveObject* saveObject, CDXThread* thread);
  // The data object of one scene object with its nested data objects; out is
  // NULL when the object is not written.
  HRESULT CreateDataObjectHierarchy(IDirectXFileData*& out, CXFileDataObject* object,
                                    IDirectXFileSaveObject* saveObject, CDXThread* thread);
  // True when the object or anything below it is a progressive-mesh record.
  bool ContainsPM(CXFileDataObject* object);

  // Empties the lists of this load without freeing anything.
  void ResetXfileLists();
  // Does nothing: the loaded objects belong to their frames and the world.
  void DestroyXfileObjects();
  // Why the last load or save failed; empty after a success.
  const CString& GetFailureText() const { return m_failureText; }

 private:
  using CObjectList = CTypedPtrList<CPtrList, CXFileDataObject*>;
  using CObjectSet = CMap<CXFileDataObject*, CXFileDataObject*, WORD, WORD>;

  void SetFileDirectory(const char* path);
  // The number of objects of the list with that template, and the next one
  // from pos on (NULL at the end).
  int GetCount(CXFileDataList& list, const GUID* guid);
  CXFileDataObject* GetNext(CXFileDataList& list, POSITION& pos, const GUID* guid);
  // Steps of LoadXfileData2.
  CXFileDataObject* CreateObjectOfTemplate(const GUID& type);
  void LoadNestedObjects(IDirectXFileData* data, CXFileDataObject* object, IDirect3DDevice8* device,
                         char* texturePath, CDXThread* thread, IDirectXFileData* data2);
  void BindReference(IDirectXFileDataReference* reference, CXFileDataObject* object);
  // Enters an object that has read its name and template for the references
  // that follow it.
  void AddLoadedObject(CXFileDataObject* object);
  // The first frame of that name below the receiving frame, itself included,
  // depth first through owned and referenced frames that are not deleted;
  // NULL when none.
  CFrame* FindFrameBelowRoot(const CString& name);
  // Enters in that index the frames below frame (itself included) that it
  // does not hold yet.
  void IndexFramesBelow(CFrame* frame);
  void LookedAt(std::size_t objects);
  void FinishObject(CXFileDataObject* object, CXFileDataObject* parent, CDXThread* thread);
  // Notes, for an object read whole, what the walks through the frames will
  // meet below it and whether it holds the receiving frame; a frame whose
  // references make the walks meet more than the program walks and draws in
  // a while refuses the file.
  void TallyHeld(CXFileDataObject* object);
  // What the walks through the frames meet below an object of this load: a
  // frame each time it is reached and each entry of it (walked); of those,
  // what its references repeat, past what it holds once (repeated).
  struct SWalked {
    std::uint64_t walked = 1;
    std::uint64_t repeated = 0;
  };
  SWalked Walked(const CXFileDataObject* object) const;
  // Refuses the file when the references below a frame would make the
  // walks through it meet more than the program walks and draws in a while
  // (frame: that frame, or NULL for the receiving frame's new content).
  void CheckWalked(std::uint64_t repeated, const CXFileDataObject* frame);
  // Counts bytes that the load is about to make in its memory account;
  // false when they take it past the memory that the program may use.
  bool HoldMemory(std::uint64_t bytes);
  // Refuses the file, in words, for the memory it needs (what: the object
  // that would have made it).
  [[noreturn]] void RefuseForMemory(const CString& what);
  // Holds what a mesh makes from its material list, each mesh its own
  // however many share the list (materials: the entries of its list;
  // textureBytes: the texture names a Direct3D mesh copies).
  void HoldMeshMaterials(const CXFileDataObject* mesh, std::uint64_t materials, std::uint64_t textureBytes);
  void HoldMeshMaterials(IDirectXFileData* mesh, std::uint64_t materials, std::uint64_t textureBytes);
  // What a Direct3D mesh makes of the material lists of its data object as
  // it loads: an entry for each material of each list it names (once each),
  // and the bytes of the texture names of those materials, a material named
  // by several references once.
  struct SMeshMaterials {
    std::uint64_t materials = 0;
    std::uint64_t textureBytes = 0;
  };
  SMeshMaterials MaterialsOfDXMesh(IDirectXFileData* mesh);
  // The same, of one material list (by its block: lists that many meshes
  // name are looked at once).
  SMeshMaterials MaterialsOfList(IDirectXFileData* list, const void* block);
  // Hangs a top-level object below the receiving frame, with what it brings
  // to the finishing pass; false when the frame does not take it (it would
  // hold that frame, or the frame is deleted): then it is freed and the
  // load forgets it.
  bool HangBelowRoot(CFrame* root, CXFileDataObject* object);
  // The finishing pass takes what a top-level object brings once the object
  // has its place.
  void KeepForFinishing();
  void Forget(CXFileDataObject* object);
  // Adds the default material to a material list, in the place of a material
  // that the file does not give; a stand-in is remembered when asked.
  void AddDefaultMaterial(CMeshMaterialList* list, bool standIn);
  // Gives a material list exactly the materials its faces name: stand-ins
  // past the last one named go, each place named that the list lacks gets
  // a default material after those it holds (the faces numbered to it), and
  // the count follows what is held.
  void CompleteMaterialList(CMeshMaterialList* list);
  // Takes back what a failed load attached to the root frame, and frees
  // the top-level objects that were to join the world.
  void DetachLoadedObjects(CFrame* root, const CObjectList& attachedToRoot, CObjectList& forWorld);

  // Steps of SaveXFrame2.
  struct SSavePlan;
  struct SWrittenEvent;
  bool CreateDataMap(CXFileDataObject* object, CObjectSet& owned);
  // The objects that the written hierarchy refers to without owning them,
  // each once, after those they refer to; a Direct3D mesh refers to the
  // materials its mesh writer names by reference. Referenced objects without
  // a name get a unique one, so that their references can name them.
  bool CreateReferencesList(CXFileDataObject* object, CObjectList& references, CObjectSet& owned,
                            CObjectSet& seen);
  // The order of the file's top-level objects, so that every reference
  // follows its target: the objects written on their own (references, to
  // begin with) and the frame's children, each written after those that
  // hold the targets of its references. A target that cannot come first
  // so (a cycle, or a target later in the same top-level object) is written
  // on its own before, a reference to it in its place; one whose template
  // cannot stand on its own keeps its place, and its reference is left out.
  void PlanSave(CFrame* frame, const CObjectList& references, SSavePlan& plan);
  // What the save writes of object (below parent; NULL: a top-level object),
  // in the order of the file: each object written and each reference, with
  // the object that writes it.
  void ListWritten(CXFileDataObject* object, CXFileDataObject* parent, std::vector<SWrittenEvent>& events);
  // Whether an object of that template is written below that parent (NULL:
  // a top-level object); a reference to it is written there only then.
  bool IsWrittenObject(CXFileDataObject* object, CXFileDataObject* parent);
  // Adds the object and everything written below it to the save's names, in
  // the order in which they are written, with the objects their references
  // and skin weights name.
  void AddSaveNames(CXFileDataObject* object, CXFileDataObject* parent, CSaveNames& names);
  // The plan of the save that runs, for the hierarchy writer.
  const SSavePlan* m_savePlan = nullptr;

  CString m_fileDirectory;
  CMapStringToPtr m_framesByName;
  // The Direct3D mesh that each bone's skin weights belong to, by bone name.
  CTypedPtrMap<CMapStringToPtr, CString, CBaseMesh*> m_skinnedMeshesByBoneName;
  // The objects of this load that have a name, by name: the first, and the
  // first of each other template, in load order.
  struct SSameName {
    CXFileDataObject* first = nullptr;
    std::vector<CXFileDataObject*> otherTemplates;
  };
  std::unordered_map<std::string, SSameName> m_loadedByName;
  // The frames below the receiving frame by name, the first depth first:
  // made when a reference first looks there, and kept up as the load adds
  // top-level frames, the only frames that join the tree meanwhile.
  bool m_framesBelowRootIndexed = false;
  std::unordered_map<std::string, CFrame*> m_framesBelowRoot;
  std::unordered_set<const CXFileDataObject*> m_framesBelowRootSeen;
#ifndef NDEBUG
  std::size_t m_referenceLookupVisits = 0;
#endif
  // The objects whose nested objects are being read: a reference to one
  // would make the scene hold itself. An object read whole holds none of
  // them, nor does anything below the receiving frame, which takes the
  // file's objects once they are read whole.
  std::unordered_set<const CXFileDataObject*> m_reading;
  // What this load has made, against the memory that the program could
  // take when it started: the file's objects as read (the file API counts
  // them) and the scene's objects made from them.
  std::shared_ptr<win32::MemoryAccount> m_memory;
  // What each material list that a Direct3D mesh has named makes in a mesh.
  std::unordered_map<const void*, SMeshMaterials> m_listMaterials;
  // What the walks meet below each frame of this load that holds more than
  // itself, and what references repeat below the receiving frame from the
  // top-level objects of this load that it took.
  std::unordered_map<const CXFileDataObject*, SWalked> m_walked;
  std::uint64_t m_repeatedBelowRoot = 0;
  // The objects of this load that hold the receiving frame (an animation of
  // it): their top-level object cannot hang below it.
  std::unordered_set<const CXFileDataObject*> m_holdingRoot;
  // What the top-level object being read brings to the finishing pass, kept
  // there once the object has its place.
  struct SForFinishing {
    std::vector<CFrame*> frames;
    std::vector<std::pair<CString, CBaseMesh*>> skinnedMeshes;
    std::vector<CDXMesh*> dxMeshes;
    std::vector<CAnimation*> animations;
  } m_forFinishing;
  CTypedPtrList<CPtrList, CDXMesh*> m_dxMeshes;
  CTypedPtrList<CPtrList, CAnimation*> m_animations;
  // Default materials standing in for references that a material list
  // could not bind.
  CObjectSet m_materialStandIns;
  CString m_failureText;
  // The frame the file loads into: an animation may name frames that an
  // earlier file brought there.
  CFrame* m_receivingRoot = nullptr;
};
