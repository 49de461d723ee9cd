// What the 3D views show after an import: every real file of the test data
// stands whole and large enough in the view, seen from outside, and so it
// does in each view of two and four views, also with the document window
// maximised. The pictures are read back from the views' windows.
#include <afxdesktop.h>
#include <appoptions.h>
#include <cameraframe.h>
#include <basemesh.h>
#include <dx_doc.h>
#include <dxmesh.h>
#include <frame.h>
#include <dx_file_3dview.h>
#include <dx_splitter_frame.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <threads_manager.h>
#include <xfiletemplates.h>

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_test.h"
#include "geo_test_meshes.h"
#include "program_test.h"
#include "temp_folder.h"

namespace {

// Where the scene shows in a view's picture, told from the background.
struct SSceneExtent {
  int width = 0, height = 0;
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when nothing shows
  bool white = false;                               // a pane that was never drawn

  bool Shows() const { return right >= left; }
  // The scene stands off every edge and fills a fair part of the view.
  bool Framed() const {
    if (!Shows() || left < 2 || top < 2 || right > width - 3 || bottom > height - 3) return false;
    return std::max(float(right - left + 1) / width, float(bottom - top + 1) / height) >= 0.3f;
  }
  std::string Describe() const {
    std::ostringstream out;
    out << "view " << width << "x" << height;
    if (white) out << " is white";
    if (Shows())
      out << ", scene at x " << left << ".." << right << ", y " << top << ".." << bottom;
    else
      out << ", no scene";
    return out.str();
  }
};

SSceneExtent MeasureScene(const QImage& image, QColor background) {
  SSceneExtent extent;
  extent.width = image.width();
  extent.height = image.height();
  extent.left = image.width();
  extent.top = image.height();
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.red() == 255 && pixel.green() == 255 && pixel.blue() == 255) ++white;
      const int difference = std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                             std::abs(pixel.blue() - background.blue());
      if (difference <= 12) continue;
      extent.left = std::min(extent.left, x);
      extent.right = std::max(extent.right, x);
      extent.top = std::min(extent.top, y);
      extent.bottom = std::max(extent.bottom, y);
    }
  }
  extent.white = white > image.width() * image.height() / 2;
  return extent;
}

// The window system on the software rasterizer, the main window of a fixed
// size, and the overlay texts in the background colour, so that the pictures
// show the scene alone.
class FramingTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::memcpy(m_savedOverlay, g_appOptions.overlayColor, sizeof m_savedOverlay);
    StartProgram();
    m_frame->MoveWindow(0, 0, 1000, 700);
  }
  void TearDown() override {
    StopProgram();
    std::memcpy(g_appOptions.overlayColor, m_savedOverlay, sizeof m_savedOverlay);
  }

  // Imports path as the command line does, and runs the frame loop until
  // its job has ended.
  CDXDoc* Import(const std::string& path) {
    if (!m_frame->ImportFile(path.c_str())) return nullptr;
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr) return nullptr;
    const D3DCOLORVALUE& back = document->GetConfig()->cvBackground;
    const float overlay[4] = {back.r, back.g, back.b, 1.0f};
    std::memcpy(g_appOptions.overlayColor, overlay, sizeof overlay);
    m_background = QColor(int(back.r * 255), int(back.g * 255), int(back.b * 255));
    const bool ended = g_testDesktop->WaitFor(
        [&] {
          FramePass(m_frame);
          return !document->GetThreadsManager()->ActiveThread();
        },
        120000);
    EXPECT_TRUE(ended) << "the import of " << path << " did not end";
    return document;
  }

  static std::vector<CDXFile3DView*> Views(CDXDoc* document) {
    CDXFile3DView* views[4];
    const int count = document->GetSplitterFrame()->Get3DViews(views);
    return std::vector<CDXFile3DView*>(views, views + count);
  }

  std::vector<SSceneExtent> Measure(const std::vector<CDXFile3DView*>& views) {
    std::vector<SSceneExtent> extents;
    for (CDXFile3DView* view : views) extents.push_back(MeasureScene(view->GetWidget()->grab().toImage(), m_background));
    return extents;
  }

  // Runs the frame loop until every view of the document shows the scene
  // framed, or 20 seconds pass; what the views show at the end.
  std::vector<SSceneExtent> WaitUntilFramed(CDXDoc* document) {
    std::vector<SSceneExtent> extents;
    g_testDesktop->WaitFor(
        [&] {
          FramePass(m_frame);
          extents = Measure(Views(document));
          return std::all_of(extents.begin(), extents.end(), [](const SSceneExtent& e) { return e.Framed(); });
        },
        20000);
    return extents;
  }

  void ExpectFramed(CDXDoc* document, const std::string& what) {
    const std::vector<SSceneExtent> extents = WaitUntilFramed(document);
    ASSERT_FALSE(extents.empty());
    for (size_t at = 0; at < extents.size(); ++at)
      EXPECT_TRUE(extents[at].Framed()) << what << ", view " << at << ": " << extents[at].Describe();
  }

  // The document lists the views that show, each once: a view listed twice
  // would still be drawn after it is gone.
  static void ExpectListedOnce(CDXDoc* document, const std::string& what) {
    CTypedPtrList<CPtrList, CDXFile3DView*>* list = document->GetViewList();
    const std::vector<CDXFile3DView*> views = Views(document);
    EXPECT_EQ(static_cast<size_t>(list->GetCount()), views.size()) << what;
    for (CDXFile3DView* view : views) {
      int times = 0;
      for (POSITION at = list->GetHeadPosition(); at != NULL;) times += list->GetNext(at) == view;
      EXPECT_EQ(times, 1) << what;
    }
  }

  float m_savedOverlay[4] = {};
  QColor m_background;
};

// The real files of the test data that hold meshes: every .3ds file and the
// .x files that once showed wrongly.
std::vector<std::string> RealSceneFiles() {
  const std::filesystem::path data(VOREVER_TESTDATA);
  std::vector<std::string> files;
  if (std::filesystem::is_directory(data / "3ds")) {
    for (const auto& entry : std::filesystem::directory_iterator(data / "3ds")) {
      std::string extension = entry.path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (entry.is_regular_file() && extension == ".3ds") files.push_back("3ds/" + entry.path().filename().string());
    }
  }
  for (const char* name : {"test.x", "anim_test.x", "SSR06_model.x", "Testwuson.X", "fromtruespace_bin32.x"})
    if (std::filesystem::exists(data / "x" / name)) files.push_back(std::string("x/") + name);
  std::sort(files.begin(), files.end());
  if (files.empty()) files.push_back("");  // one case that skips
  return files;
}

class RealFileFraming : public FramingTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RealFileFraming, TheImportedSceneStandsWholeInTheView) {
  if (GetParam().empty()) GTEST_SKIP() << "no test data at " << VOREVER_TESTDATA;
  const std::string path = std::string(VOREVER_TESTDATA) + "/" + GetParam();
  CDXDoc* document = Import(path);
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->GetSelectedFrame(), nullptr) << "nothing was imported";
  ExpectFramed(document, GetParam());
}

INSTANTIATE_TEST_SUITE_P(TestData, RealFileFraming, ::testing::ValuesIn(RealSceneFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.empty() ? "none" : info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The volume that a mesh's faces enclose, counted positive when their fronts
// (clockwise seen from the front, Direct3D's) face out.
double SignedVolume(CDXMesh* dxMesh) {
  ID3DXMesh* mesh = dxMesh->GetMesh();
  BYTE* vertices = nullptr;
  BYTE* indices = nullptr;
  if (mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices) != D3D_OK) return 0;
  if (mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices) != D3D_OK) {
    mesh->UnlockVertexBuffer();
    return 0;
  }
  const DWORD stride = D3DXGetFVFVertexSize(mesh->GetFVF());
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const auto corner = [&](DWORD at) {
    const DWORD index = wide ? reinterpret_cast<const DWORD*>(indices)[at] : reinterpret_cast<const WORD*>(indices)[at];
    return *reinterpret_cast<const D3DXVECTOR3*>(vertices + static_cast<size_t>(index) * stride);
  };
  double volume = 0;
  for (DWORD face = 0; face < mesh->GetNumFaces(); ++face) {
    D3DXVECTOR3 a = corner(3 * face), b = corner(3 * face + 1), c = corner(3 * face + 2), bc;
    D3DXVec3Cross(&bc, &b, &c);
    volume += D3DXVec3Dot(&a, &bc) / 6.0;
  }
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  return volume;
}

// The Direct3D meshes below a frame, depth first.
void CollectMeshes(CFrame* frame, std::vector<CDXMesh*>& out) {
  CChildObjectList& children = frame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (child == nullptr) continue;
    if (child->IsAFrame())
      CollectMeshes(static_cast<CFrame*>(child), out);
    else if (child->IsATemplateGUID(&GUID_BaseMesh) &&
             static_cast<CBaseMesh*>(child)->GetMeshType() == eBaseMeshTypeDXMesh)
      out.push_back(static_cast<CDXMesh*>(child));
  }
}

TEST_F(FramingTest, RealThreeDsBoxesComeInWithTheirFrontsOutside) {
  // Closed boxes: the fronts of their faces, the ones the views draw, face
  // out, so that a box shows its outside.
  std::vector<std::string> boxes;
  for (const char* name : {"RotatingCube.3DS", "cube_with_diffuse_texture.3DS", "cubes_with_alpha.3DS", "test1.3ds"})
    if (std::filesystem::exists(std::string(VOREVER_TESTDATA) + "/3ds/" + name)) boxes.push_back(name);
  if (boxes.empty()) GTEST_SKIP() << "no .3ds test data at " << VOREVER_TESTDATA;
  for (const std::string& name : boxes) {
    CDXDoc* document = Import(std::string(VOREVER_TESTDATA) + "/3ds/" + name);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetSelectedFrame(), nullptr) << name;
    std::vector<CDXMesh*> meshes;
    CollectMeshes(document->GetSelectedFrame(), meshes);
    ASSERT_FALSE(meshes.empty()) << name;
    for (CDXMesh* mesh : meshes) EXPECT_GT(SignedVolume(mesh), 0.0) << name << ", mesh " << mesh->GetName();
  }
}

// A sphere of radius 1 in a frame, as a text .x file.
void WriteSphereFile(const std::string& path) {
  const SGeoTestMesh mesh = MakeSphereMesh(12, 24);
  std::ofstream out(path);
  out << "xof 0302txt 0032\nFrame ball {\n Mesh sphere {\n  " << mesh.vertices.size() << ";\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    out << "  " << mesh.vertices[i].x << ";" << mesh.vertices[i].y << ";" << mesh.vertices[i].z
        << (i + 1 < mesh.vertices.size() ? ";,\n" : ";;\n");
  WriteXMeshFaces(out, mesh);
  out << " }\n}\n";
}

TEST_F(FramingTest, EachOfTwoAndFourViewsShowsTheSceneThroughItsOwnCameraAlsoMaximised) {
  TempFolder folder;
  const std::string path = folder.Path("ball.x");
  WriteSphereFile(path);
  CDXDoc* document = Import(path);
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* frame = document->GetSplitterFrame();
  ExpectFramed(document, "one view");

  ASSERT_TRUE(frame->Create2Views());
  ExpectFramed(document, "two views");

  ASSERT_TRUE(frame->Create4Views2());
  ExpectFramed(document, "four views");
  // Four cameras of their own. (From two views the side view of the second
  // pane is kept, and the lower left pane looks from the side as well.)
  std::vector<CDXFile3DView*> views = Views(document);
  ASSERT_EQ(views.size(), 4u);
  for (size_t a = 0; a < views.size(); ++a)
    for (size_t b = a + 1; b < views.size(); ++b) EXPECT_NE(views[a]->GetCamera(), views[b]->GetCamera());

  frame->ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return frame->IsZoomed() != FALSE; }));
  ExpectFramed(document, "four views, maximised");

  // Switched to four views while maximised: the new panes draw too.
  ASSERT_TRUE(frame->CreateOneView2());
  ExpectListedOnce(document, "one view made while maximised");
  ASSERT_TRUE(frame->Create4Views2());
  ExpectListedOnce(document, "four views made while maximised");
  ExpectFramed(document, "four views made while maximised");
  // Made from one view: the kept view, from above, from the side and from
  // below, four placements.
  views = Views(document);
  ASSERT_EQ(views.size(), 4u);
  for (size_t a = 0; a < views.size(); ++a)
    for (size_t b = a + 1; b < views.size(); ++b)
      EXPECT_FALSE(views[a]->GetCamera()->GetTransformMatrix(false) == views[b]->GetCamera()->GetTransformMatrix(false))
          << "views " << a << " and " << b << " look from the same place";
}

}  // namespace
