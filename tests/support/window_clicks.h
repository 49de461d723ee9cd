// What a user's mouse reaches on the windows: the close button of a document
// window (a sub-window of the main window's MDI area), found as the style
// lays out its title bar, and a click on it; a menu of a menu bar.
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionTitleBar>

namespace window_clicks {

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

}  // namespace window_clicks
