// The names that one save writes its objects under. Each object is written
// under its own name, which in a text file is an .x identifier made of it.
// Where a name finds an object, it must find that object only. A reference
// finds the first object of its name in the file, whatever its kind: an
// object that a reference of the file names is the only such object of its
// name and the first object of the file written under it, and a frame that
// skin weights name as their bone the only frame of its name. Any other
// object that would be written under such a name before it (or, a frame,
// beside a bone's) gets a suffix; an object written after it keeps the name
// (a frame named as the material before it). Of two objects that both need
// a name for themselves, the one whose name the file holds as it stands
// keeps it, else the first. The data objects, the
// references and the skin weights' bone names all take their names from here
// while the names are in use on the saving thread.
#pragma once

#include <afx.h>

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CXFileDataObject;

class CSaveNames {
 public:
  explicit CSaveNames(bool text) : m_text(text) {}
  CSaveNames(const CSaveNames&) = delete;
  CSaveNames& operator=(const CSaveNames&) = delete;

  // Adds an object that the save writes, in the order of the file; an object
  // added twice keeps its first place.
  void Add(CXFileDataObject* object);
  // A reference of the file names object.
  void AddReferenceTarget(CXFileDataObject* object);
  // Adds an object that holder writes within itself from what it holds (a
  // Direct3D mesh its materials): holder writes it there, any other writer
  // that names it writes a reference to it.
  void AddWrittenWithin(CXFileDataObject* object, const CXFileDataObject* holder);
  // Skin weights of the file name the frame of that name as their bone.
  void AddBoneName(const char* name);
  // The stand-ins (the Material objects that a list that lacks materials
  // its faces name holds in their places) that more than one Direct3D mesh
  // of the save names: each such mesh writes them after its materials
  // (CDXMesh::GetWrittenStandInsCount), so that they stay shared.
  void SetSharedStandIns(std::unordered_set<const CXFileDataObject*> standIns) {
    m_sharedStandIns = std::move(standIns);
  }
  bool IsSharedStandIn(const CXFileDataObject* object) const { return m_sharedStandIns.count(object) != 0; }
  // The Direct3D mesh writes, as its material list, the list that it shares
  // with other meshes: within itself when it is the list's holder
  // (AddWrittenWithin), else as a reference to it.
  void AddSharedList(const CXFileDataObject* mesh, const CXFileDataObject* list) { m_sharedLists[mesh] = list; }
  // The list that the mesh shares, NULL when it writes its own.
  const CXFileDataObject* SharedListOf(const CXFileDataObject* mesh) const {
    const auto found = m_sharedLists.find(mesh);
    return found == m_sharedLists.end() ? nullptr : found->second;
  }
  // Gives every object added so far its written name.
  void Assign();

  bool IsText() const { return m_text; }
  // The name object is written under; false when the save does not write it.
  bool Lookup(const CXFileDataObject* object, CString& name) const;
  // Whether holder writes object within itself (AddWrittenWithin).
  bool IsWrittenWithin(const CXFileDataObject* object, const CXFileDataObject* holder) const;
  // The name written for the first frame of the file that is named name, or
  // name as the file can hold it when no frame of the file has that name.
  CString GetFrameName(const char* name) const;
  // Name as the file can hold it, without the file's other names in view.
  CString MakeFileName(const char* name) const;

  // The names of the save that runs on the calling thread; NULL when none.
  static const CSaveNames* GetCurrent();

  // Puts names in use on the calling thread for the scope.
  class CInUse {
   public:
    explicit CInUse(const CSaveNames& names);
    ~CInUse();
    CInUse(const CInUse&) = delete;
    CInUse& operator=(const CInUse&) = delete;

   private:
    const CSaveNames* m_previous;
  };

 private:
  // How far an object's written name must be its own.
  enum EScope { eShared, eOnlyFrame, eOnlyObject };
  struct SEntry {
    CXFileDataObject* object;
    bool frame;
    std::string own;   // its own name
    std::string base;  // the name as the file can hold it
    std::string written;
    EScope scope;
  };

  bool m_text;
  std::vector<SEntry> m_entries;
  std::set<const CXFileDataObject*> m_targets;
  std::set<std::string> m_boneNames;
  std::unordered_map<const CXFileDataObject*, size_t> m_byObject;
  std::unordered_map<const CXFileDataObject*, const CXFileDataObject*> m_holders;
  std::unordered_set<const CXFileDataObject*> m_sharedStandIns;
  std::unordered_map<const CXFileDataObject*, const CXFileDataObject*> m_sharedLists;
  // The first frame of each own name.
  std::unordered_map<std::string, size_t> m_frameByName;
};
