// Message boxes: buttons and icon from the type, the application's name as the default
// caption, and the button that closed the box as the result.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <string>

#include "MessageBox.h"
#include "ModalDriver.h"
#include "WinApp.h"

namespace {

TEST(MessageBoxTest, TypeGivesButtonsAndIcon) {
  const struct {
    UINT type;
    QStringList buttons;
    QMessageBox::Icon icon;
  } cases[] = {
      {MB_OK, {"OK"}, QMessageBox::NoIcon},
      {MB_OK | MB_ICONEXCLAMATION, {"OK"}, QMessageBox::Warning},
      {MB_OKCANCEL | MB_ICONHAND, {"OK", "Cancel"}, QMessageBox::Critical},
      {MB_YESNO | MB_ICONQUESTION, {"Yes", "No"}, QMessageBox::Question},
      {MB_YESNOCANCEL | MB_ICONASTERISK, {"Yes", "No", "Cancel"}, QMessageBox::Information},
  };
  for (const auto& c : cases) {
    // A fresh closer for each case, so that its list holds just this case's box.
    BoxCloser closer;
    FwShowMessageBox(nullptr, "text", "caption", c.type);
    ASSERT_EQ(closer.boxes.size(), 1u) << c.type;
    QStringList sorted = closer.boxes[0].buttons;
    QStringList expected = c.buttons;
    // Qt arranges the buttons by the platform's convention, so both lists are sorted and only the
    // set of labels is compared.
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected) << c.type;
    EXPECT_EQ(closer.boxes[0].icon, c.icon) << c.type;
    EXPECT_EQ(closer.boxes[0].hasIconPixmap, c.icon != QMessageBox::NoIcon) << c.type;
    EXPECT_EQ(closer.boxes[0].caption, "caption");
  }
}

TEST(MessageBoxTest, DetailsAreOfferedBesideTheTextAndButtons) {
  BoxCloser closer;
  // The closer clicks the first button it lists, OK here, hence IDOK. The byte \xFC must arrive as
  // ü, which shows that the details are converted from the code page.
  EXPECT_EQ(FwShowMessageBoxWithDetails(nullptr, "Error", "Transfer: String\nwhy \xFC", "caption", MB_OKCANCEL), IDOK);
  FwShowMessageBoxWithDetails(nullptr, "plain", "", nullptr, MB_OK);
  FwShowMessageBox(nullptr, "older", nullptr, MB_OK);
  ASSERT_EQ(closer.boxes.size(), 3u);
  EXPECT_EQ(closer.boxes[0].text, "Error");
  EXPECT_EQ(closer.boxes[0].details, QString::fromUtf16(u"Transfer: String\nwhy ü")) << "in the code page";
  EXPECT_EQ(closer.boxes[0].caption, "caption");
  EXPECT_EQ(closer.boxes[0].buttons, (QStringList{"OK", "Cancel"}));
  // Empty details and the call without a details argument must look alike: no detail text and no
  // extra button.
  for (int i : {1, 2}) {
    EXPECT_EQ(closer.boxes[i].details, "") << i;
    EXPECT_EQ(closer.boxes[i].buttons, QStringList{"OK"}) << i;
  }
}

TEST(MessageBoxTest, DefaultCaptionIsTheExecutablesName) {
  ASSERT_STREQ(FwGetAppName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit().data());
  BoxCloser closer;
  FwMessageBox("hello");
  ASSERT_EQ(closer.boxes.size(), 1u);
  EXPECT_EQ(closer.boxes[0].caption, QString::fromLocal8Bit(FwGetAppName()));
  EXPECT_EQ(closer.boxes[0].text, "hello");
}

// Opened, the details show a long line whole: no column of a few words to scroll through.
TEST(MessageBoxTest, DetailsShowALineOfAHundredCharactersUnwrapped) {
  const std::string reason =
      "Reason: SSL certificate problem: unable to get local issuer certificate; certificate subject CN=dev1";
  // Pins the length that the test's name promises, should the text be edited.
  ASSERT_EQ(reason.size(), 100u);
  const std::string details = reason + "\nTransfer: Connect\nStatus: SOAP_E_TLS (0x80006015)";
  // The starting values of reasonLines and horizontalScroll fail their checks, so a measurement
  // that was never taken cannot pass for a good one.
  struct {
    bool opened = false;
    int reasonLines = 0;
    bool horizontalScroll = true;
    int boxWidth = 0;
    int screenWidth = 0;
  } seen;
  QTimer drive;
  // The call that shows the box blocks until it closes, so this handler runs from the box's own
  // event loop. A BoxCloser would not do here, since it closes the box without opening the
  // details.
  QObject::connect(&drive, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    auto* edit = box->findChild<QTextEdit*>();
    if (!edit) return;
    if (!edit->isVisible()) {
      // One tick only opens the details, through the box's action-role button, and returns.
      // Measuring waits for a later tick that finds the text edit visible.
      for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();
      return;
    }
    seen.opened = true;
    QTextBlock first = edit->document()->firstBlock();
    // Counts the lines the first paragraph is laid out in; more than 1 would mean that the long
    // reason was wrapped.
    seen.reasonLines = first.layout() ? first.layout()->lineCount() : 0;
    seen.horizontalScroll = edit->horizontalScrollBar()->isVisible();
    seen.boxWidth = box->width();
    seen.screenWidth = box->screen()->availableGeometry().width();
    // Lets the blocking call below return, so it comes after the last measurement.
    box->button(QMessageBox::Ok)->click();
  });
  drive.start(5);
  FwShowMessageBoxWithDetails(nullptr, "Error", details.c_str(), nullptr, MB_OK);
  // Fatal, because without an opened box both widths are 0 and the width check would pass.
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.reasonLines, 1) << "box " << seen.boxWidth << " px wide";
  EXPECT_FALSE(seen.horizontalScroll);
  EXPECT_LE(seen.boxWidth, seen.screenWidth);
}

TEST(MessageBoxTest, ResultIsTheButtonPressed) {
  BoxCloser closer;
  // Stops the closer from clicking OK first; it still records the box, and the timer below presses
  // Cancel instead.
  closer.leaveOpen = true;
  int result = 0;
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible()) box->button(QMessageBox::Cancel)->click();
  });
  press.start(5);
  result = FwShowMessageBox(nullptr, "sure?", nullptr, MB_OKCANCEL);
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
