#include "MessageBox.h"

#include <QMessageBox>
#include <QPushButton>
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

}  // namespace

int FwShowMessageBox(HWND owner, const char* text, const char* caption, UINT nType) {
  return FwShowMessageBoxWithDetails(owner, text, nullptr, caption, nType);
}

int FwShowMessageBoxWithDetails(HWND owner, const char* text, const char* details, const char* caption, UINT nType) {
  QMessageBox box(IconOf(nType), FwAnsiToQString(caption ? caption : FwGetAppName()), FwAnsiToQString(text ? text : ""),
                  QMessageBox::NoButton, owner);
  if (details && *details) box.setDetailedText(FwAnsiToQString(details));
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
