// What a user's mouse reaches on the windows: the close button of a document
// window (a sub-window of the main window's MDI area), found as the style
// lays out its title bar, and a click on it; a menu of a menu bar. And what
// the keyboard types into an edit.
#pragma once

#include <afxwin.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionTitleBar>

#include <map>
#include <string>

namespace window_clicks {

// Every window of the program with its widget: the main window and all that
// it holds (the MDI children, their panes, views, forms and bars).
inline std::map<CWnd*, QPointer<QWidget>> EveryWindow(CWnd* main) {
  std::map<CWnd*, QPointer<QWidget>> windows;
  if (main == nullptr || main->GetWidget() == nullptr) return windows;
  QWidget* top = main->GetWidget()->window();
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  widgets.push_back(top);
  for (QWidget* widget : widgets) {
    QVariant wnd = widget->property("afxWnd");
    if (wnd.isValid()) windows[static_cast<CWnd*>(wnd.value<void*>())] = widget;
  }
  return windows;
}

// The centre of sub's close button, in sub's coordinates.
inline QPoint CloseButtonCentre(QMdiSubWindow* sub) {
  QStyleOptionTitleBar bar;
  bar.initFrom(sub);
  bar.subControls = QStyle::SC_All;
  bar.titleBarFlags = sub->windowFlags();
  bar.titleBarState = sub->windowState();
  QStyle* style = sub->style();
  const int border = style->styleHint(QStyle::SH_TitleBar_NoBorder, &bar, sub) ? 0 : 4;
  bar.rect = QRect(border, border, sub->width() - 2 * border, style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub));
  return style->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub).center();
}

// A quick click on sub's close button, after the pointer has come over it.
inline void ClickCloseButton(QMdiSubWindow* sub) {
  const QPoint button = CloseButtonCentre(sub);
  QTest::mouseMove(sub, button);
  QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, button);
}

// The menu of bar whose title, its & marks left out, is title; NULL when
// there is none.
inline QAction* MenuOfBar(QMenuBar* bar, const QString& title) {
  for (QAction* action : bar->actions()) {
    if (action->text().remove('&') == title) return action;
  }
  return nullptr;
}

// Types characters into edit as the keyboard would ('\b' is backspace).
inline void Type(CWnd* edit, const std::string& keys) {
  for (char key : keys) {
    int code = key == '\b' ? static_cast<int>(Qt::Key_Backspace) : static_cast<int>(QChar(key).toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key == '\b' ? QString("\b") : QString(QChar(key)));
    QCoreApplication::sendEvent(edit->GetWidget(), &press);
  }
}

}  // namespace window_clicks
