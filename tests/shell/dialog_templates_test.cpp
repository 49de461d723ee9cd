// Every dialog template of the program, made on the desktop as the program
// makes its dialogs and forms: a control made hidden stays so, and each
// caption that a control shows (static texts, check boxes, radio buttons,
// push buttons and group boxes) is text (its bytes UTF-8, as the desktop
// reads them) and fits in the control whole, in the font that the control
// shows it in.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyleOptionGroupBox>

#include <string>
#include <vector>

#include "desktop_test.h"

namespace {

// A caption as it is drawn: "&" marks the mnemonic and is not drawn.
QString Drawn(QString text) { return text.remove(QLatin1Char('&')); }

// The caption a control shows.
QString Caption(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  return QString();
}

// What of a control's caption does not show or does not fit, or empty when
// it all does.
std::string CaptionFault(QWidget* control) {
  if (const QString caption = Caption(control); caption.contains(QChar::ReplacementCharacter))
    return "\"" + caption.toStdString() + "\" shows a character that its bytes do not make";
  const QFontMetrics metrics(control->font());
  auto fault = [&](const QString& text, int needed, int room) {
    return (QString("\"%1\" needs %2 pixels and has %3").arg(text).arg(needed).arg(room)).toStdString();
  };
  QStyle* style = control->style();
  if (auto* label = qobject_cast<QLabel*>(control)) {
    const QString text = Drawn(label->text());
    if (text.isEmpty()) return "";
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      const int height = label->heightForWidth(room.width());
      return height <= room.height() ? "" : fault(text, height, room.height()) + " (height, wrapped)";
    }
    const int width = metrics.horizontalAdvance(text);
    if (width > room.width()) return fault(text, width, room.width());
    return metrics.height() <= room.height() ? "" : fault(text, metrics.height(), room.height()) + " (height)";
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    const QString text = Drawn(button->text());
    if (text.isEmpty()) return "";
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QStyle::SubElement contents = qobject_cast<QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
                                        : qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                                              : QStyle::SE_PushButtonContents;
    const QRect room = style->subElementRect(contents, &option, button);
    const int width = metrics.horizontalAdvance(text);
    if (width > room.width()) return fault(text, width, room.width());
    return metrics.height() <= room.height() ? "" : fault(text, metrics.height(), room.height()) + " (height)";
  }
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    const QString text = Drawn(group->title());
    if (text.isEmpty()) return "";
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const int width = metrics.horizontalAdvance(text);
    const int room = std::min(label.width(), group->width() - label.left());
    return width <= room ? "" : fault(text, width, room);
  }
  return "";
}

TEST(DialogTemplates, EveryCaptionShowsWholeInItsControlInTheFontItIsShownIn) {
  const std::vector<UINT> ids = AfxGetDialogIds();
  ASSERT_GE(ids.size(), 10u) << "the program's templates are registered when its libraries load";
  std::vector<std::string> faults;
  int captions = 0;
  for (UINT id : ids) {
    SCOPED_TRACE("dialog template " + std::to_string(id));
    CDialog dialog(id);
    ASSERT_TRUE(dialog.Create(id));
    QWidget* window = dialog.GetWidget();
    ASSERT_NE(window, nullptr);
    window->show();
    // A control of the template without WS_VISIBLE stays hidden.
    for (const AfxDialogItem& item : AfxFindDialog(id)->items) {
      CWnd* control = item.id != 0 && !(item.style & WS_VISIBLE) ? dialog.GetDlgItem(item.id) : nullptr;
      if (control != nullptr && control->GetWidget() != nullptr) {
        EXPECT_FALSE(control->GetWidget()->isVisible()) << "the hidden control " << item.id << " of template " << id;
      }
    }
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!control->isVisible()) continue;
      const bool captioned = qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
                             qobject_cast<QGroupBox*>(control);
      if (!captioned) continue;
      ++captions;
      const std::string fault = CaptionFault(control);
      if (!fault.empty()) faults.push_back("template " + std::to_string(id) + ": " + fault);
    }
    // A drop-down list shows one line: its template height is that of the
    // open list.
    for (auto* combo : window->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly)) {
      EXPECT_LE(combo->height(), combo->sizeHint().height()) << "a combo box of template " << id;
    }
    dialog.DestroyWindow();
  }
  EXPECT_GT(captions, 50);
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace
