#include "MessageBox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <utility>
#include <vector>

#include "QtText.h"
#include "WinApp.h"

namespace {

QMessageBox::Icon IconOf(UINT nType) {
  switch (nType & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(UINT nType) {
  switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

// Details hold a reason of libcurl's or the service's on one line: the box's own width
// (set for its text) would wrap it into a column to be scrolled through. The details get room
// for a line of this many characters, or their longest line, within the screen.
constexpr int kDetailsLineCharacters = 100;

void WidenDetails(QMessageBox& box, const QString& details) {
  auto* edit = box.findChild<QTextEdit*>();
  if (!edit) return;
  const QFontMetrics metrics(edit->font());
  int widest = metrics.horizontalAdvance(QString(kDetailsLineCharacters, QChar('x')));
  for (const QString& line : details.split('\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line.left(kDetailsLineCharacters)));
  // The text's margins, the frame and a scroll bar that may show when there are many lines;
  // one pixel more, since a line exactly as wide as the room wraps.
  const int room = widest + 2 * static_cast<int>(edit->document()->documentMargin()) + 2 * edit->frameWidth() +
                   edit->verticalScrollBar()->sizeHint().width() + 1;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The box keeps its own margins around the details; the screen bounds the box.
  const int screenRoom = screen ? screen->availableGeometry().width() - 64 : room;
  edit->setMinimumWidth(std::min(room, screenRoom));
}

}  // namespace

int FwShowMessageBox(HWND owner, const char* text, const char* caption, UINT nType) {
  return FwShowMessageBoxWithDetails(owner, text, nullptr, caption, nType);
}

int FwShowMessageBoxWithDetails(HWND owner, const char* text, const char* details, const char* caption, UINT nType) {
  QMessageBox box(IconOf(nType), FwAnsiToQString(caption ? caption : FwGetAppName()), FwAnsiToQString(text ? text : ""),
                  QMessageBox::NoButton, owner);
  if (details && *details) {
    box.setDetailedText(FwAnsiToQString(details));
    WidenDetails(box, box.detailedText());
  }
  const auto buttons = ButtonsOf(nType);
  for (const auto& [button, id] : buttons) box.addButton(button);
  box.setDefaultButton(buttons.front().first);
  // A box without Cancel is closed by Esc with its only button, as a one-button box is.
  box.setEscapeButton(box.button(buttons.size() == 1 ? buttons.front().first : buttons.back().first));
  box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, id] : buttons) {
    if (clicked == box.button(button)) return id;
  }
  return buttons.size() == 1 ? buttons.front().second : IDCANCEL;
}

int FwMessageBox(const char* text, UINT nType) {
  CWinApp* app = FwGetApp();
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  return FwShowMessageBox(main ? main->GetSafeHwnd() : nullptr, text, nullptr, nType);
}
