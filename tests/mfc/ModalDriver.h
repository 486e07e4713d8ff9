// Driving modal windows from a test. exec() blocks, so the test's steps run from timers
// inside the modal loops: RunModal runs a script once the dialog is up, BoxCloser closes
// every message box that opens and records what it showed. Both are bounded in time.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "Dialog.h"

struct ShownBox {
  QString text;
  QString caption;
  QStringList buttons;  // texts, in the box's order; not the one that shows the details
  QString details;      // what the box shows when asked for its details; empty: none
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool hasIconPixmap = false;
};

// While it exists, closes each message box that becomes the active modal window with its
// first button, after recording it and calling onShown (which may look at the world).
class BoxCloser {
 public:
  explicit BoxCloser(std::function<void(const ShownBox&)> onShown = nullptr);
  ~BoxCloser();
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;

  std::vector<ShownBox> boxes;
  // When set, a box is left open instead of closed (for a test that closes it itself).
  bool leaveOpen = false;

 private:
  void Poll();
  std::function<void(const ShownBox&)> m_onShown;
  QTimer m_timer;
  QMessageBox* m_lastSeen = nullptr;
};

// Runs dlg.DoModal(); once the dialog's window is the active modal window, calls
// script(window) from inside the modal loop. A dialog that the script leaves open is ended
// with Esc. A dialog still open after 60 s fails the test and is ended. Returns DoModal's
// result.
int RunModal(CDialog& dlg, const std::function<void(QWidget* window)>& script);

// The control nID of the running dialog as its widget class; null when missing or of another class.
template <class W>
W* Control(CWnd& wnd, int nID) {
  return qobject_cast<W*>(wnd.GetDlgItem(nID));
}
