/*
 * Drives modal windows from timers, because the call that opens one blocks the test while its
 * nested event loop keeps delivering timeouts. BoxCloser polls for message boxes, records each one
 * and closes it unless told otherwise. RunModal runs a script once inside an open dialog, then
 * makes sure that the dialog ends. Both must be set up before the window opens.
 */
#include "ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace {
constexpr int kPollMs = 5;
constexpr int kDialogDeadlineMs = 60000;
}  // namespace

BoxCloser::BoxCloser(std::function<void(const ShownBox&)> onShown) : m_onShown(std::move(onShown)) {
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
  m_timer.start(kPollMs);
}

BoxCloser::~BoxCloser() { m_timer.stop(); }

void BoxCloser::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // m_lastSeen keeps a box that stays open across several ticks from being recorded again.
  if (!box || !box->isVisible() || box == m_lastSeen) return;
  m_lastSeen = box;
  ShownBox shown{box->text(), box->windowTitle(), {}, box->detailedText(), box->icon(), !box->iconPixmap().isNull()};
  // The button that shows the details is the box's own, not one of those it was given.
  QList<QAbstractButton*> buttons;
  // A button is dropped only if it is both non-standard and of the action role.
  for (QAbstractButton* b : box->buttons())
    if (box->standardButton(b) != QMessageBox::NoButton || box->buttonRole(b) != QMessageBox::ActionRole) buttons << b;
  for (QAbstractButton* b : buttons) shown.buttons << b->text().remove('&');
  boxes.push_back(shown);
  if (m_onShown) m_onShown(shown);
  if (leaveOpen) return;
  if (!buttons.isEmpty()) {
    buttons.front()->click();
  } else {
    box->reject();
  }
  // Forgotten once closed, as a later box may reuse the same address.
  m_lastSeen = nullptr;
}

int RunModal(CDialog& dlg, const std::function<void(QWidget*)>& script) {
  bool ran = false;
  QTimer start;
  QObject::connect(&start, &QTimer::timeout, [&] {
    QWidget* window = dlg.GetSafeHwnd();
    // Waits until the dialog itself is the active modal window, so the script doesn't start under
    // another box.
    if (ran || !window || !window->isVisible() || QApplication::activeModalWidget() != window) return;
    ran = true;
    start.stop();
    script(window);
    // The handle is fetched again because the script may have ended the dialog.
    if (dlg.GetSafeHwnd() && dlg.GetSafeHwnd()->isVisible()) QTest::keyClick(dlg.GetSafeHwnd(), Qt::Key_Escape);
  });
  start.start(kPollMs);

  QDeadlineTimer deadline(kDialogDeadlineMs);
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (!deadline.hasExpired()) return;
    ADD_FAILURE() << "the dialog was still open after " << kDialogDeadlineMs << " ms";
    // Rejects whichever dialog is on top; the next tick deals with one beneath it.
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
  });
  watchdog.start(1000);

  const int result = dlg.DoModal();
  EXPECT_TRUE(ran) << "the dialog never became the active modal window";
  return result;
}
