// The desktop of the window tests (made by their main).
#pragma once

#include <afxdesktop.h>
#include <main_frame.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <functional>

extern CAfxDesktop* g_testDesktop;

// One pass of the frame loop, as the window program runs it: the worlds
// move, the views draw; a busy lock waits for the next pass.
inline void FramePass(CDXMainFrame* frame) {
  try {
    frame->AnimateWorlds(true);
    frame->RenderAllSurfaces(true);
  } catch (char*) {
  } catch (const char*) {
  }
}

// The message box on the screen, or NULL.
inline QMessageBox* ShownMessageBox() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

// Calls act with the first message box that shows while the object lives,
// from the box's own event loop (a box that a test waits for runs its loop
// inside the test's wait).
class CWhenABoxShows {
 public:
  explicit CWhenABoxShows(std::function<void(QMessageBox*)> act) : m_act(std::move(act)) {
    QObject::connect(&m_look, &QTimer::timeout, [this] {
      if (QMessageBox* box = ShownMessageBox()) {
        m_look.stop();
        m_act(box);
      }
    });
    m_look.start(10);
  }

 private:
  std::function<void(QMessageBox*)> m_act;
  QTimer m_look;
};

// While it lives, message boxes show as the window program shows them (the
// window tests' desktop otherwise writes them to standard error).
class CDesktopMessageBoxes {
 public:
  CDesktopMessageBoxes() : m_previous(SetMessageBoxHandler(CAfxDesktop::ShowMessageBox)) {}
  ~CDesktopMessageBoxes() { SetMessageBoxHandler(m_previous); }
  CDesktopMessageBoxes(const CDesktopMessageBoxes&) = delete;
  CDesktopMessageBoxes& operator=(const CDesktopMessageBoxes&) = delete;

 private:
  MessageBoxHandler m_previous;
};
