// Device contexts over a QImage of the window's client area, shown in the
// window when the context goes; the cursor position and window states that
// GDI code asks for.
#include <QtGui/QCursor>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QMdiSubWindow>

#include <algorithm>
#include <utility>

#include "afxdesktop.h"
#include "afxqt.h"

namespace {

QColor ToQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

}  // namespace

// The setters store their state here and TextOut reads it. The font stays a default QFont, since
// nothing in this file sets it.
struct CDC::Impl {
  QImage image;
  UINT align = TA_LEFT | TA_TOP;
  COLORREF textColour = 0;
  int bkMode = OPAQUE;
  QFont font;
};

CDC::CDC() : m_pImpl(new Impl) {
  // A bare CDC draws into a 1×1 black image until a subclass or AfxPaintStaticColor replaces the
  // image.
  m_pImpl->image = QImage(1, 1, QImage::Format_RGBX8888);
  m_pImpl->image.fill(Qt::black);
}

CDC::~CDC() { delete m_pImpl; }

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  if (!rect) return;
  QPainter painter(&m_pImpl->image);
  // Right and bottom are exclusive, so {10,20,30,25} fills a 20×5 block at (10,20).
  painter.fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                   ToQColor(colour));
}

// std::exchange hands back the previous value, as the GDI setters return the old setting.
UINT CDC::SetTextAlign(UINT flags) { return std::exchange(m_pImpl->align, flags); }
COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(m_pImpl->textColour, colour); }
int CDC::SetBkMode(int mode) { return std::exchange(m_pImpl->bkMode, mode); }

BOOL CDC::TextOut(int x, int y, LPCSTR text) {
  QString string = AfxToQString(text);
  QFontMetrics metrics(m_pImpl->font, &m_pImpl->image);
  int width = metrics.horizontalAdvance(string);
  // The equality test stops a flag that shares only some of TA_CENTER's bits from centring. With a
  // width of 40 at x 100, the text starts at 80; any other alignment draws from x.
  int left = (m_pImpl->align & TA_CENTER) == TA_CENTER ? x - width / 2 : x;
  // For top alignment, the ascent is added to reach the baseline. Only an exact TA_BASELINE match
  // uses y as the baseline.
  int baseline = (m_pImpl->align & TA_BASELINE) == TA_BASELINE ? y : y + metrics.ascent();
  QPainter painter(&m_pImpl->image);
  painter.setFont(m_pImpl->font);
  if (m_pImpl->bkMode == OPAQUE) {
    // The opaque background is always white, covering the text box from the top of the ascent down
    // one font height.
    painter.fillRect(QRect(left, baseline - metrics.ascent(), width, metrics.height()), Qt::white);
  }
  painter.setPen(ToQColor(m_pImpl->textColour));
  painter.drawText(QPoint(left, baseline), string);
  return TRUE;
}

SIZE CDC::GetTextExtent(LPCSTR text) const {
  QFontMetrics metrics(m_pImpl->font, &m_pImpl->image);
  return SIZE{metrics.horizontalAdvance(AfxToQString(text)), metrics.height()};
}

BOOL CDC::RectVisible(const RECT* rect) const {
  if (!rect) return FALSE;
  QRect wanted(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  // An empty rectangle never intersects, so it reports FALSE.
  return wanted.intersects(m_pImpl->image.rect());
}

COLORREF CDC::GetPixel(int x, int y) const {
  // Points outside the image return all bits set.
  if (!m_pImpl->image.valid(x, y)) return static_cast<COLORREF>(-1);
  QRgb pixel = m_pImpl->image.pixel(x, y);
  return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

CClientDC::CClientDC(CWnd* window) : m_pWindow(window) {
  RECT client{0, 0, 0, 0};
  if (window) window->GetClientRect(&client);
  // Each side is at least 1 pixel, so a null window or an empty client area still gets a valid
  // image.
  int width = std::max<int>(client.right - client.left, 1), height = std::max<int>(client.bottom - client.top, 1);
  m_pImpl->image = QImage(width, height, QImage::Format_RGBX8888);
  m_pImpl->image.fill(Qt::white);
}

CClientDC::~CClientDC() {
  const QImage& image = m_pImpl->image;
  // The finished image is shown when the context goes away. AfxShowPicture copies it, so the image
  // may die with the context.
  AfxShowPicture(m_pWindow, image.constBits(), static_cast<UINT>(image.width()), static_cast<UINT>(image.height()),
                 static_cast<UINT>(image.bytesPerLine()));
}

BOOL CWnd::IsIconic() const {
  if (!m_pWidget) return FALSE;
  QWidget* widget = m_pWidget;
  // An MDI child's widget sits inside a QMdiSubWindow, which holds the minimised state.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) widget = sub;
  return widget->isMinimized();
}

BOOL GetCursorPos(LPPOINT point) {
  // Without an active desktop the call fails and point is left untouched.
  if (!point || !AfxDesktopActive()) return FALSE;
  QPoint at = QCursor::pos();
  *point = POINT{at.x(), at.y()};
  return TRUE;
}

void AfxPaintStaticColor(QWidget* label, CWnd* control) {
  CWnd* parent = control ? control->GetParent() : nullptr;
  if (!parent || !parent->m_hWnd || !control->m_hWnd) return;
  CDC dc;
  QImage& image = dc.m_pImpl->image;
  // A transparent ARGB image the label's size: whatever the parent's WM_CTLCOLORSTATIC handler
  // leaves undrawn shows the label beneath.
  image = QImage(std::max(label->width(), 1), std::max(label->height(), 1), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // The handler draws synchronously, receiving the context as wParam and the control's handle as
  // lParam.
  parent->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(control->m_hWnd));
  QPainter painter(label);
  painter.drawImage(0, 0, image);
}

// CFont: the record it was made from; the desktop's font is looked up when a
// window takes it.

struct CFont::Impl {
  // The record is zero-filled, so stock fonts keep an empty face.
  LOGFONT log{};
  // -1 for a font made from a logical font, else the stock index.
  int stock = -1;
};

CFont::CFont() = default;

CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
  // Creating again fails while a font is held; DeleteObject must come first.
  if (!font || m_pImpl) return FALSE;
  m_pImpl = new Impl;
  m_pImpl->log = *font;
  // Forcing the terminator keeps the later fromLatin1 read inside the face array.
  m_pImpl->log.lfFaceName[LF_FACESIZE - 1] = '\0';
  // The handle is the Impl pointer itself, so it is new for each create and null after
  // DeleteObject.
  m_hObject = reinterpret_cast<HFONT>(m_pImpl);
  return TRUE;
}

BOOL CFont::CreateStockObject(int index) {
  if (m_pImpl) return FALSE;
  // Only these four stock indices are accepted.
  if (index != SYSTEM_FONT && index != DEFAULT_GUI_FONT && index != ANSI_VAR_FONT && index != ANSI_FIXED_FONT) {
    return FALSE;
  }
  m_pImpl = new Impl;
  m_pImpl->stock = index;
  m_pImpl->log.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
  m_pImpl->log.lfPitchAndFamily = index == ANSI_FIXED_FONT ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
  m_hObject = reinterpret_cast<HFONT>(m_pImpl);
  return TRUE;
}

BOOL CFont::DeleteObject() {
  if (!m_pImpl) return FALSE;
  delete m_pImpl;
  m_pImpl = nullptr;
  m_hObject = nullptr;
  return TRUE;
}

// Like GDI, this returns the byte count copied, or 0 on failure.
int CFont::GetLogFont(LOGFONT* font) const {
  if (!m_pImpl || !font) return 0;
  *font = m_pImpl->log;
  return static_cast<int>(sizeof(LOGFONT));
}

namespace {

// Qt's style hint for the family of a GDI font.
QFont::StyleHint StyleHintOf(BYTE pitchAndFamily) {
  static const std::pair<BYTE, QFont::StyleHint> kHints[] = {{FF_ROMAN, QFont::Serif},
                                                             {FF_SWISS, QFont::SansSerif},
                                                             {FF_MODERN, QFont::Monospace},
                                                             {FF_SCRIPT, QFont::Cursive},
                                                             {FF_DECORATIVE, QFont::Decorative}};
  for (const auto& [family, hint] : kHints) {
    // The top nibble selects the family: FIXED_PITCH|FF_MODERN gives Monospace, and a family of 0
    // matches none and gives AnyStyle.
    if ((pitchAndFamily & 0xF0) == family) return hint;
  }
  return QFont::AnyStyle;
}

// The desktop's nearest font to a logical font: the face when the desktop
// has it, else a font of its family (sans serif for FF_SWISS and so on).
QFont QtFontOf(const LOGFONT& log, int stock) {
  // A stock font starts from the system's fixed or general font, and a logical font from a default
  // QFont.
  QFont font = stock == ANSI_FIXED_FONT ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
               : stock >= 0             ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                        : QFont();
  // Stock fonts take only the weight from the record.
  if (stock < 0) {
    font.setStyleHint(StyleHintOf(log.lfPitchAndFamily));
    const QString face = QString::fromLatin1(log.lfFaceName);
    if (!face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
      font.setFamily(face);
    } else {
      // The face is not on this desktop: the family's default font.
      font.setFamily(font.defaultFamily());
    }
    // The low two bits hold the pitch.
    if ((log.lfPitchAndFamily & 0x03) == FIXED_PITCH) font.setFixedPitch(true);
    // Both signs are taken as a pixel size, so -12 and 12 each give 12 px. A height of 0 keeps the
    // default size.
    if (log.lfHeight != 0) font.setPixelSize(static_cast<int>(log.lfHeight < 0 ? -log.lfHeight : log.lfHeight));
    font.setItalic(log.lfItalic != 0);
    font.setUnderline(log.lfUnderline != 0);
    font.setStrikeOut(log.lfStrikeOut != 0);
  }
  if (log.lfWeight != FW_DONTCARE) {
    // GDI weights map straight onto QFont's weight scale after clamping, so 700 passes through and
    // 1000 becomes 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(log.lfWeight), 100, 900)));
  }
  return font;
}

}  // namespace

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // The pointer is kept even when no widget exists yet, so the caller must keep the CFont alive.
  // The font is applied only to an existing widget.
  m_pFont = font;
  if (!m_pWidget || !font || !font->m_pImpl) return;
  m_pWidget->setFont(QtFontOf(font->m_pImpl->log, font->m_pImpl->stock));
  if (redraw) m_pWidget->update();
}
