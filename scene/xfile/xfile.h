// CXFile: reads one .x file into scene objects below a receiving frame and
// the world, and writes a frame's content back into a .x file (text, binary
// or compressed binary).
#pragma once

#include <afxtempl.h>
#include <dxfile.h>
#include <windows.h>

#include <cstddef>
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
  // Adds the default material to a material list, in the place of a material
  // that the file does not give; a stand-in is remembered when asked.
  void AddDefaultMaterial(CMeshMaterialList* list, bool standIn);
  // Gives a material list exactly the materials its faces name: stand-ins
  // past the last one named go, each place named that the list lacks gets
  // a default material after those it holds (the faces numbered to it), and
  // the count follows what is held.
  void CompleteMaterialList(CMeshMaterialList* list);
  // Takes back what a failed load attached to the root frame and the world.
  void DetachLoadedObjects(CFrame* root, CXFileDataList& world, const CObjectList& attachedToRoot,
                           const CObjectList& attachedToWorld);

  // Steps of SaveXFrame2.
  bool CreateDataMap(CXFileDataObject* object, CObjectSet& owned);
  // The objects that the hierarchy refers to without owning them, each once,
  // after those they refer to. Referenced objects without a name get a
  // unique one, so that their references can name them.
  bool CreateReferencesList(CXFileDataObject* object, CObjectList& references, CObjectSet& owned,
                            CObjectSet& seen);
  // Whether an object of that template is written below that parent (NULL:
  // a top-level object).
  bool IsWrittenObject(CXFileDataObject* object, CXFileDataObject* parent);
  // Adds the object and everything written below it to the save's names, in
  // the order in which they are written, with the objects their references
  // and skin weights name.
  void AddSaveNames(CXFileDataObject* object, CXFileDataObject* parent, CSaveNames& names);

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
