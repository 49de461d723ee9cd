// The numeric edits: what they let the user type and how their up-downs step them.
#include <afxcmn.h>
#include <afxdesktop.h>
#include <afxext.h>
#include <gtest/gtest.h>
#include <numeric_edit.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>

#include <string>
#include <vector>

#include "scoped_resources.h"
#include "window_clicks.h"

namespace {

using window_clicks::Type;

// Resource ids that the fixture registers itself: LoadFrame(kFrame) needs the string that m_title
// adds, and CNumbersForm's constructor names kForm, the dialog template that m_template adds.
constexpr UINT kFrame = 9400, kForm = 9401;
// Ids of the controls inside the form's template; each up-down's id belongs to the entry placed
// right after its edit, because UDS_AUTOBUDDY makes the window just before it in the z-order its
// buddy.
constexpr int kFloat = 1118, kFloatSpin = 1119, kWhole = 1092, kWholeSpin = 1115;

// A form view that subclasses its two edits as the numeric edit classes and routes each up-down's
// UDN_DELTAPOS to that edit's IncrementContent, so arrow presses step the edit's text rather than
// the up-down's own position.
class CNumbersForm : public CFormView {
 public:
  CNumbersForm() : CFormView(kForm) {}
  CFloatEdit m_float;
  CDWORDEdit m_whole;
  // The step that the decimal up-down passes on each notification; the whole-number up-down always
  // passes 5 instead.
  float m_step = 1.0f;

  // Called by hand from SetUp, because no document template runs the form's initial update here.
  void OnInitialUpdate() override {
    CFormView::OnInitialUpdate();
    // Subclassing attaches the existing edit windows to m_float and m_whole, so GetDlgItem returns
    // these members themselves, which the first test checks.
    m_float.SubclassDlgItem(kFloat, this);
    m_whole.SubclassDlgItem(kWhole, this);
  }
  // DYNAMIC_DOWNCAST yields null when the item is missing or is not a CSpinButtonCtrl; every
  // caller here dereferences the result at once.
  CSpinButtonCtrl* Spin(int id) { return DYNAMIC_DOWNCAST(CSpinButtonCtrl, GetDlgItem(id)); }

 protected:
  // iDelta in the notification gives the direction and size of the press; setting *result to 0
  // lets the up-down accept the change, while a nonzero result would refuse it.
  void OnDeltaposFloat(NMHDR* header, LRESULT* result) {
    m_float.IncrementContent(Spin(kFloatSpin), reinterpret_cast<NM_UPDOWN*>(header), m_step);
    *result = 0;
  }
  // A fixed step of 5, clamped to the up-down's range: with the range 0 to 12, "9" stepped up
  // gives 14, held at "12", and "3" stepped down gives -2, held at "0".
  void OnDeltaposWhole(NMHDR* header, LRESULT* result) {
    m_whole.IncrementContent(Spin(kWholeSpin), reinterpret_cast<NM_UPDOWN*>(header), 5);
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};
// The two notifications are told apart only by the control id, so each id needs its own entry
// here.
BEGIN_MESSAGE_MAP(CNumbersForm, CFormView)
ON_NOTIFY(UDN_DELTAPOS, kFloatSpin, OnDeltaposFloat)
ON_NOTIFY(UDN_DELTAPOS, kWholeSpin, OnDeltaposWhole)
END_MESSAGE_MAP()

class NumericEditTest : public ::testing::Test {
 protected:
  // m_title and m_template are members and so exist before SetUp runs, which the frame's string
  // and the form's template both need.
  void SetUp() override {
    m_frame = new CFrameWnd;
    ASSERT_TRUE(m_frame->LoadFrame(kFrame));
    m_form = new CNumbersForm;  // goes with its window
    // The form becomes the frame's first pane; its template is the one that m_template registered
    // under kForm.
    ASSERT_TRUE(m_form->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}, m_frame,
                               AFX_IDW_PANE_FIRST));
    m_form->OnInitialUpdate();
  }
  // Destroying the frame also destroys the form, its child; both MFC window classes delete their
  // own C++ objects once their windows are gone, so nothing else is freed here.
  void TearDown() override { m_frame->DestroyWindow(); }
  const CScopedString m_title{kFrame, "Numbers"};
  // Each edit comes before its up-down so that UDS_AUTOBUDDY pairs them; only the decimal up-down
  // also sets its buddy's text and takes the arrow keys.
  const CScopedDialog m_template{kForm,
                                 {"", 120, 60, WS_CHILD, "MS Sans Serif", 8,
                                  {{WC_EDIT, "", kFloat, 10, 10, 40, 12, WS_VISIBLE},
                                   {UPDOWN_CLASS, "", kFloatSpin, 50, 10, 10, 12,
                                    WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},
                                   {WC_EDIT, "", kWhole, 10, 30, 40, 12, WS_VISIBLE},
                                   {UPDOWN_CLASS, "", kWholeSpin, 50, 30, 10, 12, WS_VISIBLE | UDS_AUTOBUDDY}}}};
  CFrameWnd* m_frame = nullptr;
  CNumbersForm* m_form = nullptr;
};

TEST_F(NumericEditTest, TheSubclassedEditIsTheFormsItemAndItsUpDownsBuddy) {
  EXPECT_EQ(m_form->GetDlgItem(kFloat), &m_form->m_float);
  EXPECT_EQ(m_form->Spin(kFloatSpin)->GetBuddy(), &m_form->m_float);
  EXPECT_EQ(m_form->Spin(kWholeSpin)->GetBuddy(), &m_form->m_whole);
}

TEST_F(NumericEditTest, TheDecimalEditTakesOnlyTheCharactersOfANumber) {
  // In each case the edit holds text, the selection runs from start to end, and keys are typed
  // into it one character at a time; expected is the text left afterwards.
  struct Case {
    const char* text;
    int start, end;
    std::string keys;
    const char* expected;
  } cases[] = {
      {"", 0, 0, "-12.5", "-12.5"},
      {"12", 1, 1, "-", "12"},      // a sign only at the start
      {"12", 0, 0, "+-", "+12"},    // only one sign
      {"-5", 0, 0, "3", "-5"},      // no digit before the sign
      {"1.5", 3, 3, ".", "1.5"},    // one point
      {"1.5", 1, 2, ".", "1.5"},    // the selected point goes first
      {"12", 2, 2, "a e", "12"},    // letters and spaces
      {"123", 1, 2, "\b", "3"},     // the selection goes, then the character before it
      {"123", 3, 3, "\b\b", "1"},
      {"40", 0, 2, "7", "7"},       // typed over the selection
  };
  // The text and the selection are set before typing; Type then sends the characters in order. For
  // "123" with "2" selected, one backspace removes "2" and then the "1" before it, which leaves
  // "3".
  for (const Case& c : cases) {
    m_form->m_float.SetWindowText(c.text);
    m_form->m_float.SetSel(c.start, c.end);
    Type(&m_form->m_float, c.keys);
    EXPECT_STREQ(m_form->m_float.GetWindowTextString(), c.expected) << c.text << " + " << c.keys;
  }
}

TEST_F(NumericEditTest, TheWholeNumberEditRefusesTheMinusSignAndThePoint) {
  struct Case {
    const char* text;
    int start;
    std::string keys;
    const char* expected;
  } cases[] = {
      {"", 0, "+42", "+42"}, {"", 0, "-", ""}, {"4", 1, ".5", "45"}, {"+4", 0, "1", "+4"}, {"12", 2, "x", "12"},
  };
  // The caret is placed at start with nothing selected: "4" with ".5" typed after it refuses the
  // point and keeps the 5, giving "45".
  for (const Case& c : cases) {
    m_form->m_whole.SetWindowText(c.text);
    m_form->m_whole.SetSel(c.start, c.start);
    Type(&m_form->m_whole, c.keys);
    EXPECT_STREQ(m_form->m_whole.GetWindowTextString(), c.expected) << c.text << " + " << c.keys;
  }
}

// The editing keys, pressed on the edit's widget as the keyboard gives them
// (Delete comes with the text DEL), do in both edits what they do in any
// edit; only typed characters are filtered.
TEST_F(NumericEditTest, TheEditingKeysEditAsInAnyEdit) {
  // A key with its modifiers; most cases press a key with no modifier at all.
  struct SKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  };
  const struct {
    const char* text;
    std::vector<SKey> keys;
    const char* expected;
  } cases[] = {
      {"37", {{Qt::Key_Home}, {Qt::Key_Delete}}, "7"},
      {"12.5", {{Qt::Key_End}, {Qt::Key_Left}, {Qt::Key_Delete}}, "12."},
      {"123", {{Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Delete}, {Qt::Key_Delete}}, "1"},
      {"456", {{Qt::Key_End}, {Qt::Key_Home, Qt::ShiftModifier}, {Qt::Key_Delete}}, ""},
      {"89", {{Qt::Key_End}, {Qt::Key_Backspace}, {Qt::Key_Home}, {Qt::Key_Delete}}, ""},
  };
  // Both edits run the same cases through their CEdit base, since filtering typed characters must
  // not change what the editing keys do.
  for (CEdit* edit : {static_cast<CEdit*>(&m_form->m_float), static_cast<CEdit*>(&m_form->m_whole)}) {
    for (const auto& c : cases) {
      edit->SetWindowText(c.text);
      edit->SetSel(0, 0);
      for (const SKey& k : c.keys) {
        // Delete carries the DEL character and Backspace carries "\b", as a real keyboard sends
        // them; every other key carries no text, so the filters see the same input that a user's
        // keys would give.
        const QString text = k.key == Qt::Key_Delete      ? QString(QChar(0x7F))
                             : k.key == Qt::Key_Backspace ? QString("\b")
                                                          : QString();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, text);
        // sendEvent delivers the event synchronously, so each key has already edited the text when
        // the next key is sent.
        QCoreApplication::sendEvent(edit->GetWidget(), &press);
      }
      EXPECT_STREQ(edit->GetWindowTextString(), c.expected) << c.text;
    }
  }
}

TEST_F(NumericEditTest, AnUpDownShowsItsArrowsAloneAndKeepsItsPosition) {
  CSpinButtonCtrl* spin = m_form->Spin(kWholeSpin);
  // A range of 0 to 255 with the position at its top, so a lost position would show up as a change
  // from 255.
  spin->SetRange32(0, 255);
  spin->SetPos32(255);
  auto* box = qobject_cast<QAbstractSpinBox*>(spin->GetWidget());
  ASSERT_NE(box, nullptr);
  // The up-down's widget shows no number of its own; the value appears only in the buddy edit.
  EXPECT_TRUE(box->text().isEmpty()) << "the number is the buddy's to show, not \"" << box->text().toStdString() << "\"";
  // Focus leaving the empty field does not read a position from it.
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(box, &out);
  EXPECT_EQ(spin->GetPos32(), 255);
  // One step down from 255 gives 254, and the widget's text stays empty afterwards.
  box->stepBy(-1);
  EXPECT_EQ(spin->GetPos32(), 254);
  EXPECT_TRUE(box->text().isEmpty());
}

TEST_F(NumericEditTest, AStepHoldsTheNumberWithinTheUpDownsRange) {
  // delta is the iDelta of a hand-made notification, step is the amount that IncrementContent adds
  // for each unit of delta, and lower and upper set the up-down's range that the result is held
  // within.
  struct Case {
    const char* text;
    int delta;
    float step;
    int lower, upper;
    const char* expected;
  } cases[] = {
      {"0.95", 1, 0.1f, 0, 1, "1.0"},       {"0.05", -1, 0.1f, 0, 1, "0.0"},    {"99.5", 1, 1.0f, 0, 100, "100.0"},
      {"5", -1, 1.0f, 0, 32767, "4.0"},     {"", 1, 1.0f, 0, 100, "1.0"},       {"0.5", 1, 0.1f, 0, 1, "0.6"},
  };
  CSpinButtonCtrl* spin = m_form->Spin(kFloatSpin);
  for (const Case& c : cases) {
    spin->SetRange32(c.lower, c.upper);
    m_form->m_float.SetWindowText(c.text);
    // The header is filled as the up-down would fill it (window, id, UDN_DELTAPOS), with iPos 0
    // and iDelta set to the case's delta.
    NM_UPDOWN change{{spin->m_hWnd, kFloatSpin, UDN_DELTAPOS}, 0, c.delta};
    m_form->m_float.IncrementContent(spin, &change, c.step);
    EXPECT_STREQ(m_form->m_float.GetWindowTextString(), c.expected) << c.text << " by " << c.delta;
  }
}

TEST_F(NumericEditTest, ClickingTheArrowsStepsTheBuddyThroughTheFormAndStopsAtTheBounds) {
  m_form->Spin(kFloatSpin)->SetRange32(0, 100);
  m_form->m_float.SetWindowText("98.5");
  auto* arrows = qobject_cast<QAbstractSpinBox*>(m_form->Spin(kFloatSpin)->GetWidget());
  ASSERT_NE(arrows, nullptr);
  // Each stepUp goes through the form's UDN_DELTAPOS handler with m_step 1.0: 98.5 becomes 99.5,
  // then 100.5, which is held at 100, and then stays at 100.0.
  arrows->stepUp();
  EXPECT_STREQ(m_form->m_float.GetWindowTextString(), "99.5");  // the form's text stays, not the position
  arrows->stepUp();
  arrows->stepUp();
  EXPECT_STREQ(m_form->m_float.GetWindowTextString(), "100.0");

  m_form->Spin(kWholeSpin)->SetRange32(0, 12);
  m_form->m_whole.SetWindowText("9");
  auto* wholeArrows = qobject_cast<QAbstractSpinBox*>(m_form->Spin(kWholeSpin)->GetWidget());
  wholeArrows->stepUp();
  EXPECT_STREQ(m_form->m_whole.GetWindowTextString(), "12");
  m_form->m_whole.SetWindowText("3");
  wholeArrows->stepDown();
  EXPECT_STREQ(m_form->m_whole.GetWindowTextString(), "0");
}

TEST_F(NumericEditTest, OnlyANumberIsAValidDecimal) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"", false}, {"abc", false}, {"-", false}, {"0", true}, {"0.0", true}, {"2e3", true}, {"-1.5", true}};
  for (const Case& c : cases) {
    m_form->m_float.SetWindowText(c.text);
    EXPECT_EQ(m_form->m_float.IsValidFloat(), c.valid) << c.text;
  }
}

}  // namespace
