// The window program as a user takes it, on an X server of the test's own
// (Xvfb): the program starts on the sample scene, the connectivity road
// reduces it and makes it a retained-mode object, the export writes it, the
// written file is read back, the document window is closed with the mouse
// while a job runs, and the menus are gone through with the keyboard. The
// main window is photographed from the X server after each step. Skipped
// without Xvfb.
#include <afxdesktop.h>
#include <afxdlgs.h>
#include <appoptions.h>
#include <batchmode.h>
#include <cameraframe.h>
#include <cmesh_options_form.h>
#include <configfile.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_splitter_frame.h>
#include <dx_thread.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <reduction_methods_form.h>
#include <resource.h>
#include <threads_manager.h>
#include <vorever.h>
#include <windowmode.h>
#include <xfile.h>
#include <xfiledatalist.h>

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings_file.h"
#include "temp_folder.h"
#include "window_clicks.h"

extern char** environ;

namespace {

// An X server of the test's own on a free display, ended with the object.
class CXvfbServer {
 public:
  ~CXvfbServer() { Stop(); }

  // Starts the server with one screen of the size given ("WIDTHxHEIGHTx24");
  // its display (":N"), or empty with the reason in why.
  std::string Start(std::string& why, const std::string& screen = "1920x1080x24") {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
      why = "no pipe for Xvfb";
      return "";
    }
    const std::string writeFd = std::to_string(pipeFds[1]);
    std::vector<std::string> words = {"Xvfb", "-displayfd", writeFd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
      close(pipeFds[0]);
      m_pid = 0;
      why = "Xvfb is not installed";
      return "";
    }
    // The server writes its display number once it takes clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd waiting{pipeFds[0], POLLIN, 0};
      if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) break;
      char c;
      if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) {
      why = "Xvfb did not start";
      Stop();
      return "";
    }
    return ":" + number;
  }

  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

 private:
  pid_t m_pid = 0;
};

// Whether a pixel of a picture differs from a view's background colour by
// more than the rounding of the colour.
bool AwayFromBackground(const QColor& pixel, const D3DCOLORVALUE& back) {
  return std::abs(pixel.red() - int(back.r * 255)) + std::abs(pixel.green() - int(back.g * 255)) +
             std::abs(pixel.blue() - int(back.b * 255)) >
         12;
}

// The message boxes that the program showed, answered with OK.
std::vector<std::string> g_messages;
int RecordMessageBox(HWND, const char* text, const char* caption, UINT) {
  g_messages.push_back(std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : ""));
  return IDOK;
}

class WindowModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sample = (std::filesystem::current_path() / "../samples/scene.x").string();
    if (!std::filesystem::exists(m_sample)) GTEST_SKIP() << "no sample scene at " << m_sample;
    std::string why;
    const std::string display = m_server.Start(why, Screen());
    if (display.empty()) GTEST_SKIP() << why;
    // The program starts on the default settings and leaves the program
    // folder's as they were.
    m_settings.Keep();
    m_settingsKept = true;
    const std::string runtime = m_folder.Path("runtime");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Qt on the server's display; no session bus (its library leaks).
    SetEnvironment({{"DISPLAY", display},
                    {"QT_QPA_PLATFORM", "xcb"},
                    {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"XDG_RUNTIME_DIR", runtime}});
    g_messages.clear();
  }
  // The size of the server's screen.
  virtual std::string Screen() const { return "1920x1080x24"; }

  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    m_program.reset();
    for (const auto& [name, value] : m_savedEnvironment) {
      if (value.has_value()) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    if (m_settingsKept) m_settings.PutBack();
    m_server.Stop();
  }

  // Sets the variables for the test and keeps what they were.
  void SetEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const char* before = std::getenv(name.c_str());
      m_savedEnvironment.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }

  // Starts the program as its command line "vorever FILE" does.
  void StartProgram(const std::string& file) {
    m_arguments = {"vorever", file};
    m_argv = {m_arguments[0].data(), m_arguments[1].data(), nullptr};
    m_argc = 2;
    SWindowOptions options;
    options.file = m_arguments[1].c_str();
    m_program = std::make_unique<CWindowProgram>(m_argc, m_argv.data(), options);
    SetMessageBoxHandler(RecordMessageBox);
  }

  // Runs the program's event loop, frame loop included, until condition
  // holds; false when it does not within a minute.
  bool Await(const std::function<bool()>& condition) { return m_program->GetDesktop().WaitFor(condition, 60000); }

  // Waits for the document's jobs to end once more jobs than before have
  // started, then for the view to draw anew.
  ::testing::AssertionResult AwaitJob(CDXDoc* document, INT_PTR jobsBefore, const char* what) {
    CThreadsManager* manager = document->GetThreadsManager();
    if (!Await([&] { return manager->GetThreadList()->GetCount() > jobsBefore && !manager->ActiveThread(); }))
      return ::testing::AssertionFailure() << what << " did not end within a minute";
    return AwaitDrawing(what);
  }
  ::testing::AssertionResult AwaitDrawing(const char* what) {
    CDXFile3DView* view = Frame()->GetActive3DView();
    if (view == nullptr) return ::testing::AssertionFailure() << "no 3D view after " << what;
    // The views draw what may have changed; the test's own changes come
    // without input, so it says so.
    AfxNoteActivity();
    const DWORD drawn = view->GetPresentedFrames();
    // A still scene is drawn once more; one that moves, three times.
    if (!Await([&] {
          const DWORD now = view->GetPresentedFrames();
          return now > drawn && (now >= drawn + 3 || !view->NeedsFrame());
        })) {
      return ::testing::AssertionFailure()
             << "the view did not draw within a minute after " << what << " (status " << view->GetViewStatus()
             << ", paused " << view->IsPaused() << ", frame due " << view->FrameDue() << ", needs a frame "
             << view->NeedsFrame() << ", " << view->GetPresentedFrames() << " frames presented)";
    }
    return ::testing::AssertionSuccess();
  }

  // The main window as the X server shows it, saved as a PNG picture.
  void Photograph(const std::string& name) {
    SCOPED_TRACE(name);
    const std::string path = m_folder.Path(name + ".png");
    QWidget* window = Frame()->GetWidget()->window();
    const QImage picture = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height() && colours.size() < 2; ++y)
      for (int x = 0; x < picture.width() && colours.size() < 2; ++x) colours.insert(picture.pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << "the picture is all one colour";
    m_pictures.push_back(path);
  }

  // The file dialogs that follow are answered with path.
  static void AnswerFileDialogs(const std::string& path) {
    AfxSetModalDialogHook([path](CDialog* dialog) {
      if (auto* file = DYNAMIC_DOWNCAST(CFileDialog, dialog)) {
        file->SetPathName(path.c_str());
        file->EndDialog(IDOK);
      }
    });
  }

  // Starts the job of command on document, then clicks the close button of
  // the document's window while the job runs: the job stops, the window and
  // its document go, the program goes on. The jobs are held at their pause
  // points, as a held arrow key holds them, so that the job of the small
  // sample is still there when the click comes.
  void CloseWithTheMouseWhileAJobRuns(CDXDoc* document, UINT command) {
    CDXSplitterFrame* frame = document->GetSplitterFrame();
    ASSERT_NE(frame, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(frame->GetWidget()->parentWidget());
    ASSERT_NE(sub, nullptr);
    Jobs(document)->PauseThreads();  // the document's closing lets it go
    const INT_PTR jobs = Jobs(document)->GetThreadList()->GetCount();
    ASSERT_TRUE(Frame()->TriggerCommand(command));
    ASSERT_EQ(Jobs(document)->GetThreadList()->GetCount(), jobs + 1) << "the command started a job";
    ASSERT_TRUE(Jobs(document)->ActiveThread()) << "the job runs when the window is closed";
    window_clicks::ClickCloseButton(sub);
    CDocumentManager* manager = theApp.GetDocumentManager();
    ASSERT_TRUE(Await([&] { return !manager->DocInList(document); }))
        << "the window did not close within a minute";
    EXPECT_EQ(Frame()->GetActiveDXDocument(), nullptr);
    ASSERT_NE(Frame()->GetSafeHwnd(), nullptr);
  }

  // Each view of the document's window shows the scene: its part of the
  // screen, with the overlay texts drawn in the background colour for the
  // moment, holds pixels other than the background.
  void ExpectEveryViewShowsTheScene(CDXDoc* document, const char* what) {
    SCOPED_TRACE(what);
    float overlay[4];
    std::memcpy(overlay, g_appOptions.overlayColor, sizeof overlay);
    const D3DCOLORVALUE& back = document->GetConfig()->cvBackground;
    const float hidden[4] = {back.r, back.g, back.b, 1.0f};
    std::memcpy(g_appOptions.overlayColor, hidden, sizeof hidden);
    CDXFile3DView* views[4];
    const int count = document->GetSplitterFrame()->Get3DViews(views);
    std::vector<unsigned> drawn;
    for (int at = 0; at < count; ++at) drawn.push_back(views[at]->GetPresentedFrames());
    AfxNoteActivity();
    const bool redrawn = Await([&] {
      for (int at = 0; at < count; ++at)
        if (views[at]->GetPresentedFrames() <= drawn[at]) return false;
      return true;
    });
    QWidget* window = Frame()->GetWidget()->window();
    for (int at = 0; redrawn && at < count; ++at) {
      QWidget* widget = views[at]->GetWidget();
      const QPoint corner = widget->mapTo(window, QPoint(0, 0));
      const QImage picture =
          window->screen()->grabWindow(window->winId(), corner.x(), corner.y(), widget->width(), widget->height()).toImage();
      int scene = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          scene += AwayFromBackground(picture.pixelColor(x, y), back);
        }
      EXPECT_GT(scene, picture.width() * picture.height() / 50) << "view " << at << " shows no scene";
    }
    std::memcpy(g_appOptions.overlayColor, overlay, sizeof overlay);
    AfxNoteActivity();
    EXPECT_TRUE(redrawn) << "not every view drew";
    EXPECT_EQ(count, 4);
  }

  // What the overlay of the master camera shows of the frame it views.
  static std::string OverlayTriangles(CDXDoc* document) {
    CString triangles, vertices, kind, percent;
    CCameraFrame* camera = document->GetMasterCamera();
    if (camera == nullptr || !camera->GetViewAllFrameMetrics(triangles, vertices, kind, percent, false)) return "";
    return static_cast<LPCSTR>(triangles);
  }

  CDXMainFrame* Frame() const { return m_program->GetMainFrame(); }
  static CThreadsManager* Jobs(CDXDoc* document) { return document->GetThreadsManager(); }
  static CDXThread::EThreadStatus LastStatus(CDXDoc* document) {
    return Jobs(document)->GetThreadList()->GetHead()->GetEThreadStatus();
  }

  CXvfbServer m_server;
  TempFolder m_folder;
  settings_file::CSettingsFileKeeper m_settings;
  bool m_settingsKept = false;
  std::string m_sample;
  std::vector<std::string> m_arguments;
  std::vector<char*> m_argv;
  int m_argc = 0;
  std::unique_ptr<CWindowProgram> m_program;
  std::vector<std::string> m_pictures;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnvironment;
};

// The file of the command line must be one the import reads: any other
// would open an empty document without a word (and a screenshot would wait
// for an import that never starts).
TEST(WindowArguments, OnlyAnXOrA3dsFileIsTakenAndAnyOtherIsRefusedWithItsName) {
  const struct {
    const char* file;
    bool taken;
  } cases[] = {{"scene.x", true},       {"/a/b/SCENE.X", true},  {"car.3ds", true}, {"car.3DS", true},
               {"photo.jpg", false},    {"folder", false},       {"a.x/inside", false},
               {"archive.x.gz", false}, {"file.xx", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string file = c.file, program = "vorever";
    char* argv[] = {program.data(), file.data()};
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* err = ::open_memstream(&text, &length);
    SWindowOptions options;
    const bool parsed = ParseWindowArguments(2, argv, options, err);
    std::fclose(err);
    const std::string message(text, length);
    std::free(text);
    EXPECT_EQ(parsed, c.taken);
    if (c.taken) {
      EXPECT_STREQ(options.file, c.file);
      EXPECT_TRUE(message.empty()) << message;
    } else {
      EXPECT_NE(message.find(c.file), std::string::npos) << message;
      EXPECT_NE(message.find(".x and .3ds"), std::string::npos) << message;
    }
  }
}

// The main window takes most of its screen's free area, centred, never less
// than the size in which a document's panes have room unless the free area
// is smaller, and never more than the free area.
TEST(WindowPlacement, TheMainWindowTakesMostOfTheFreeAreaOfItsScreen) {
  const struct {
    RECT free, window;
  } cases[] = {
      {{0, 0, 1600, 1000}, {64, 40, 1536, 960}},
      {{0, 0, 1024, 768}, {0, 24, 1024, 744}},
      {{0, 0, 800, 600}, {0, 0, 800, 600}},
      {{0, 24, 1280, 900}, {51, 59, 1228, 864}},
      {{1600, 0, 3520, 1080}, {1677, 43, 3443, 1036}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.free.right - c.free.left) + " x " + std::to_string(c.free.bottom - c.free.top));
    const RECT window = MainWindowPlacement(c.free);
    EXPECT_EQ(window.left, c.window.left);
    EXPECT_EQ(window.top, c.window.top);
    EXPECT_EQ(window.right, c.window.right);
    EXPECT_EQ(window.bottom, c.window.bottom);
  }
}

// A .3ds file puts the reduction forms into the tool pane as its import
// starts; the picture of "vorever FILE --screenshot PNG" shows the window as
// laid out after that, its 3D view large and holding the scene.
TEST_F(WindowModeTest, TheScreenshotOfA3dsFileShowsItsViewLaidOut) {
  const std::string file = std::string(VOREVER_TESTDATA) + "/3ds/RotatingCube.3DS";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  const std::string picture = m_folder.Path("cube.png");
  m_arguments = {"vorever", file, "--screenshot", picture};
  m_argv = {m_arguments[0].data(), m_arguments[1].data(), m_arguments[2].data(), m_arguments[3].data(), nullptr};
  m_argc = 4;
  SWindowOptions options;
  options.file = m_arguments[1].c_str();
  options.screenshot = m_arguments[3].c_str();
  m_program = std::make_unique<CWindowProgram>(m_argc, m_argv.data(), options);
  SetMessageBoxHandler(RecordMessageBox);
  ASSERT_TRUE(Await([&] { return std::filesystem::exists(picture) && std::filesystem::file_size(picture) > 0; }))
      << "no picture within a minute";
  const QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull());
  // The view's background, the default settings' colour, covers a good part
  // of the picture around the cube.
  CONFIGFILE defaults;
  SetDefaultConfigData(defaults);
  const D3DCOLORVALUE back = defaults.cvBackground;
  long background = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      background += !AwayFromBackground(image.pixelColor(x, y), back);
    }
  EXPECT_GT(background, static_cast<long>(image.width()) * image.height() / 10)
      << "the 3D view takes almost nothing of the picture";
}

TEST_F(WindowModeTest, TheSampleIsReducedThroughTheCommandsAndExportedWithItsCounts) {
  StartProgram(m_sample);
  ASSERT_NE(Frame(), nullptr);

  // The program imports its file at start: the object stands selected.
  CDXDoc* document = nullptr;
  ASSERT_TRUE(Await([&] { return (document = Frame()->GetActiveDXDocument()) != nullptr; }));
  ASSERT_TRUE(AwaitJob(document, 0, "the import"));
  ASSERT_EQ(LastStatus(document), CDXThread::eThreadCompleted);
  CFrame* imported = document->GetSelectedFrame();
  ASSERT_NE(imported, nullptr);
  EXPECT_STREQ(imported->GetName(), "scene.x");
  Photograph("1-imported");

  // Four views, each showing the scene through its own camera.
  ASSERT_TRUE(document->GetSplitterFrame()->TriggerCommand(ID_VIEW_4VIEWS));
  ASSERT_TRUE(AwaitDrawing("making four views"));
  Photograph("1-four-views");
  ExpectEveryViewShowsTheScene(document, "four views");
  ASSERT_TRUE(document->GetSplitterFrame()->TriggerCommand(ID_VIEW_1VIEW));
  ASSERT_TRUE(AwaitDrawing("going back to one view"));

  // The reduction tools, with the connectivity-mesh method chosen.
  CDXSplitterFrame* splitter = document->GetSplitterFrame();
  ASSERT_NE(splitter, nullptr);
  ASSERT_TRUE(splitter->TriggerCommand(ID_TOOLS_REDUCTION_OPTIONS));
  auto* methods = DYNAMIC_DOWNCAST(CReductionMethodsFormView, splitter->GetToolPaneSplitter()->GetPane(0, 0));
  ASSERT_NE(methods, nullptr);
  CWnd* radio = methods->GetDlgItem(IDC_METHOD_CMESH);
  ASSERT_NE(radio, nullptr);
  auto* button = qobject_cast<QAbstractButton*>(radio->GetWidget());
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(document->GetConfig()->dwReductionMethod, 1u);
  auto* tolerances = DYNAMIC_DOWNCAST(CCMeshOptionsFormView, splitter->GetToolPaneSplitter()->GetPane(1, 0));
  ASSERT_NE(tolerances, nullptr);
  // Half of the triangles may go.
  tolerances->GetDlgItem(IDC_REDUCTION_PERCENT)->SetWindowText("50");
  EXPECT_FLOAT_EQ(document->GetConfig()->fReductionPercent, 50.0f);
  ASSERT_TRUE(AwaitDrawing("choosing the method"));
  Photograph("2-connectivity-method");

  // The connectivity frame of the selected object.
  ASSERT_EQ(document->GetSelectedFrame(), imported);
  INT_PTR jobs = Jobs(document)->GetThreadList()->GetCount();
  ASSERT_TRUE(Frame()->TriggerCommand(ID_CREATE_CONNECTIVITY_FRAME));
  ASSERT_TRUE(AwaitJob(document, jobs, "the connectivity frame"));
  ASSERT_EQ(LastStatus(document), CDXThread::eThreadCompleted);
  CFrame* connectivity = document->GetSelectedFrame();
  ASSERT_NE(connectivity, nullptr);
  ASSERT_NE(connectivity, imported);
  ASSERT_EQ(connectivity->GetFrameType(), CFrame::eConnectivityMeshFrame);
  const DWORD before = connectivity->GetActiveTrianglesCount(false);
  EXPECT_EQ(before, SummarizeScene(imported).triangles);
  Photograph("3-connectivity-frame");

  // The host's reduce command.
  jobs = Jobs(document)->GetThreadList()->GetCount();
  Frame()->PostMessage(WM_COMMAND, MAKEWPARAM(ID_REDUCE_TRIANGLES_MENU, 0), 0);
  ASSERT_TRUE(AwaitJob(document, jobs, "the reduction"));
  ASSERT_EQ(LastStatus(document), CDXThread::eThreadCompleted);
  const DWORD triangles = connectivity->GetActiveTrianglesCount(false);
  EXPECT_LT(triangles, before);
  EXPECT_GE(triangles, before / 2);
  EXPECT_EQ(document->GetSelectedFrame(), connectivity);
  Photograph("4-reduced");

  // The reduced frame becomes a retained-mode frame, which the export writes.
  jobs = Jobs(document)->GetThreadList()->GetCount();
  ASSERT_TRUE(Frame()->TriggerCommand(ID_CREATE_RETAINED_MODE_FRAME));
  ASSERT_TRUE(AwaitJob(document, jobs, "the retained-mode frame"));
  ASSERT_EQ(LastStatus(document), CDXThread::eThreadCompleted);
  ASSERT_EQ(document->GetSelectedFrame(), connectivity);
  ASSERT_EQ(connectivity->GetFrameType(), CFrame::eDXMeshFrame);
  const SSceneSummary reduced = SummarizeScene(connectivity);
  EXPECT_EQ(reduced.triangles, triangles);
  EXPECT_EQ(OverlayTriangles(document), std::to_string(reduced.triangles) + " triangles");
  Photograph("5-retained-mode");

  // The export command, its dialog answered with a .x file.
  const std::string exported = m_folder.Path("reduced.x");
  AnswerFileDialogs(exported);
  jobs = Jobs(document)->GetThreadList()->GetCount();
  ASSERT_TRUE(Frame()->TriggerCommand(ID_EXPORT_3DOBJECT));
  ASSERT_TRUE(AwaitJob(document, jobs, "the export"));
  ASSERT_EQ(LastStatus(document), CDXThread::eThreadCompleted);
  ASSERT_TRUE(std::filesystem::exists(exported));
  Photograph("6-exported");

  // The written file holds what the reduced frame holds: read as written,
  // into X-file meshes (a Direct3D mesh would weld equal vertices).
  const BYTE loadDXMeshes = g_appOptions.bLoadDXMeshes;
  g_appOptions.bLoadDXMeshes = 0;
  CFrame root;
  root.Initialize(nullptr, const_cast<char*>("Read"), CFrame::ePlainFrame, false);
  CXFileDataList world;
  CXFile file;
  const bool read = file.LoadXfile(exported.c_str(), &root, world, nullptr, nullptr);
  g_appOptions.bLoadDXMeshes = loadDXMeshes;
  ASSERT_TRUE(read) << file.GetFailureText();
  const SSceneSummary written = SummarizeScene(&root);
  EXPECT_EQ(written.triangles, reduced.triangles);
  EXPECT_EQ(written.vertices, reduced.vertices);
  EXPECT_EQ(written.meshes, reduced.meshes);

  // The last step of the road: the document window closed with the mouse
  // while a job runs.
  CloseWithTheMouseWhileAJobRuns(document, ID_CREATE_CONNECTIVITY_FRAME);
  Photograph("7-closed-while-a-job-ran");

  EXPECT_EQ(g_messages, std::vector<std::string>{});
}

// The window that a user first sees, on a screen of each size.
struct SScreenCase {
  const char* name;
  int width, height;
  // Whether the screen is large enough for the main window to take most of it.
  bool large;
};

void PrintTo(const SScreenCase& screen, std::ostream* out) { *out << screen.width << " x " << screen.height; }

class FirstWindowTest : public WindowModeTest, public ::testing::WithParamInterface<SScreenCase> {
 protected:
  std::string Screen() const override {
    return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "x24";
  }

  // The forms that the tool pane shows now.
  static std::vector<CFormView*> ToolPaneForms(CDXSplitterFrame* frame) {
    std::vector<CFormView*> forms;
    if (auto* form = DYNAMIC_DOWNCAST(CFormView, frame->GetToolPaneViewWindow())) forms.push_back(form);
    if (CSplitterWnd* splitter = frame->GetToolPaneSplitter()) {
      for (int row = 0; row < splitter->GetRowCount(); ++row) {
        if (auto* form = DYNAMIC_DOWNCAST(CFormView, splitter->GetPane(row, 0))) forms.push_back(form);
      }
    }
    return forms;
  }

  // Each form of the tool pane shows its whole width, without a horizontal
  // scroll bar, and, where the pane is tall enough for the tool's forms
  // together, its whole height; each toolbar of the document window shows
  // all its buttons, without "»".
  void ExpectToolPaneAndToolbarsWhole(CDXSplitterFrame* frame, const char* tool) {
    SCOPED_TRACE(tool);
    CAfxDesktop::SettleLayouts();
    const std::vector<CFormView*> forms = ToolPaneForms(frame);
    ASSERT_FALSE(forms.empty());
    std::vector<QScrollArea*> areas;
    int heights = 0;
    for (CFormView* form : forms) {
      auto* area = qobject_cast<QScrollArea*>(form->GetWidget());
      ASSERT_NE(area, nullptr);
      areas.push_back(area);
      heights += area->widget()->minimumHeight();
    }
    // The scroll bars show or hide, and the toolbars take their rows, once
    // the events at hand are handled.
    const auto folded = [](const QToolBar* bar) {
      const auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
      return bar->isVisible() && more != nullptr && more->isVisible();
    };
    const QList<QToolBar*> bars = frame->GetWidget()->findChildren<QToolBar*>();
    m_program->GetDesktop().WaitFor([&] {
      for (QScrollArea* area : areas) {
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
          if (bar->isVisible() != (bar->maximum() > bar->minimum())) return false;
      }
      return std::none_of(bars.begin(), bars.end(), folded);
    });
    const QWidget* pane = frame->GetToolPaneSplitter() != nullptr ? frame->GetToolPaneSplitter()->GetWidget()
                                                                  : frame->GetToolPaneViewWindow()->GetWidget();
    const bool tallEnough = pane->height() >= heights + 16;
    for (size_t at = 0; at < forms.size(); ++at) {
      const QScrollArea* area = areas[at];
      const QWidget* page = area->widget();
      const char* name = forms[at]->GetRuntimeClass()->m_lpszClassName;
      EXPECT_TRUE(area->isVisible()) << name;
      EXPECT_GE(area->viewport()->width(), page->minimumWidth()) << name;
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << name;
      if (GetParam().large) {
        EXPECT_TRUE(tallEnough) << "the tool pane is " << pane->height() << " pixels high";
      }
      if (tallEnough) {
        EXPECT_GE(area->viewport()->height(), page->minimumHeight()) << name;
        EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << name;
      }
    }
    for (const QToolBar* bar : bars) EXPECT_FALSE(folded(bar)) << bar->windowTitle().toStdString() << " shows \u00bb";
  }

  // The share of the active 3D view that holds the scene in the main
  // window's picture, saved as the screenshot saves it: the pixels away from
  // the background colour, with the overlay texts drawn in that colour for
  // the moment.
  double SceneShareOfTheView(CDXDoc* document, const std::string& path) {
    float overlay[4];
    std::memcpy(overlay, g_appOptions.overlayColor, sizeof overlay);
    const D3DCOLORVALUE back = document->GetConfig()->cvBackground;
    const float hidden[4] = {back.r, back.g, back.b, 1.0f};
    std::memcpy(g_appOptions.overlayColor, hidden, sizeof hidden);
    const bool drawn = AwaitDrawing("hiding the overlay");
    const bool saved = drawn && CAfxDesktop::SaveWindowPicture(Frame(), path.c_str());
    std::memcpy(g_appOptions.overlayColor, overlay, sizeof overlay);
    AfxNoteActivity();
    if (!saved) return 0.0;
    const QImage picture(QString::fromStdString(path));
    const QWidget* view = Frame()->GetActive3DView()->GetWidget();
    const QRect place(view->mapTo(view->window(), QPoint(0, 0)), view->size());
    long scene = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x) {
        scene += AwayFromBackground(picture.pixelColor(x, y), back);
      }
    return static_cast<double>(scene) / (static_cast<double>(place.width()) * place.height());
  }
};

TEST_P(FirstWindowTest, TheWindowUsesTheScreenAndTheSampleSceneShowsItself) {
  StartProgram(m_sample);
  ASSERT_NE(Frame(), nullptr);
  CDXDoc* document = nullptr;
  ASSERT_TRUE(Await([&] { return (document = Frame()->GetActiveDXDocument()) != nullptr; }));
  ASSERT_TRUE(AwaitJob(document, 0, "the import"));
  CAfxDesktop::SettleLayouts();

  // The main window within the screen's free area, most of it where the
  // screen is large.
  QWidget* window = Frame()->GetWidget()->window();
  const QRect free = window->screen()->availableGeometry();
  EXPECT_TRUE(free.contains(window->frameGeometry())) << "the window stands outside the screen's free area";
  if (GetParam().large) {
    EXPECT_GE(static_cast<double>(window->width()) * window->height(), 0.8 * free.width() * free.height())
        << window->width() << " x " << window->height() << " of " << free.width() << " x " << free.height();
  } else {
    EXPECT_GE(window->width(), std::min(1024, free.width()));
    EXPECT_GE(window->height(), std::min(720, free.height()));
  }

  // The document window fills the main window's client area.
  CDXSplitterFrame* frame = document->GetSplitterFrame();
  ASSERT_NE(frame, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(frame->GetWidget()->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size()));

  // The sample scene, as the program shows it first, covers a good share of
  // the 3D view.
  const double share = SceneShareOfTheView(document, m_folder.Path("first.png"));
  EXPECT_GE(share, 0.2) << "the scene covers " << share * 100 << " % of the 3D view";

  // Each tool in the tool pane, the reduction options with either method.
  const struct {
    UINT command;
    const char* name;
  } tools[] = {{ID_TOOLS_LIGHTS_MANAGER, "lights manager"},
               {ID_TOOLS_TASKS_VIEWER, "tasks viewer"},
               {ID_TOOLS_REDUCTION_OPTIONS, "reduction options"}};
  for (const auto& tool : tools) {
    ASSERT_TRUE(frame->TriggerCommand(tool.command)) << tool.name;
    ExpectToolPaneAndToolbarsWhole(frame, tool.name);
  }
  for (UINT method : {IDC_METHOD_CMESH, IDC_METHOD_PMESH}) {
    auto* methods = DYNAMIC_DOWNCAST(CReductionMethodsFormView, frame->GetToolPaneSplitter()->GetPane(0, 0));
    ASSERT_NE(methods, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(methods->GetDlgItem(method)->GetWidget());
    ASSERT_NE(button, nullptr);
    button->click();
    ExpectToolPaneAndToolbarsWhole(frame, method == IDC_METHOD_CMESH ? "connectivity-mesh options"
                                                                     : "progressive-mesh options");
  }
  EXPECT_EQ(g_messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstWindowTest,
                         ::testing::Values(SScreenCase{"Large", 1600, 1000, true},
                                           SScreenCase{"Small", 1024, 768, false}),
                         [](const ::testing::TestParamInfo<SScreenCase>& info) { return info.param.name; });

// The menus gone through with the keyboard, as the X server's popup menus
// take it: the main menu bar's View menu opened with the mouse, Right twice
// to the next menus, Escape twice. The arrows that the menus pass on to the
// menu bar turn no camera and pause no job.
TEST_F(WindowModeTest, TheMenusGoneThroughWithTheArrowsLeaveNoKeyHeld) {
  StartProgram(m_sample);
  ASSERT_NE(Frame(), nullptr);
  CDXDoc* document = nullptr;
  ASSERT_TRUE(Await([&] { return (document = Frame()->GetActiveDXDocument()) != nullptr; }));
  ASSERT_TRUE(AwaitJob(document, 0, "the import"));
  CDXFile3DView* view = Frame()->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CMovingObject* motion = view->GetCamera()->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  // The server has no window manager to give the window the activation.
  Frame()->SetMainFrameActivated(true);
  auto* window = qobject_cast<QMainWindow*>(Frame()->GetWidget());
  ASSERT_NE(window, nullptr);
  QMenuBar* bar = window->menuBar();
  QAction* viewMenu = window_clicks::MenuOfBar(bar, "View");
  ASSERT_NE(viewMenu, nullptr);
  // The frame loop runs a few passes after each step.
  auto passes = [&] {
    const unsigned pass = Frame()->GetFrameLoopPass();
    return Await([&] { return Frame()->GetFrameLoopPass() >= pass + 3; });
  };
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(viewMenu).center());
  ASSERT_TRUE(Await([] { return QApplication::activePopupWidget() != nullptr; })) << "the View menu did not open";
  ASSERT_TRUE(passes());
  // Keys go to the open menu, else to the focus, else to the menu bar that
  // the first Escape leaves in its keyboard mode.
  auto keyboard = [bar]() -> QWidget* {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return bar;
  };
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Escape, Qt::Key_Escape}) {
    QTest::keyPress(keyboard(), key);
    QTest::keyRelease(keyboard(), key);
    ASSERT_TRUE(passes());
  }
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the jobs stay paused";
  EXPECT_EQ(motion->IsRotating(), eNotRotating) << "the camera keeps turning";
  Photograph("menus-gone-through");
}

}  // namespace
