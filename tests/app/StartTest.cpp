// The main dialog without a device: its start, its message map, the "Error" box of a
// failed connection, and its icon when minimised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "DeviceLog.h"
#include "DialogState.h"
#include "Icon.h"
#include "QuendalApp.h"
#include "QuendalDlg.h"
#include "QuendalSettings.h"
#include "RawHttp.h"

namespace {

// Takes Read through its own map entry; Write still goes through the base class's map.
class CCountingDlg : public CQuendalDlg {
 public:
  int reads = 0;

 protected:
  void OnReadCounted() { ++reads; }
  DECLARE_MESSAGE_MAP()
};

// Names CQuendalDlg as the base map, so a button without an entry here, such as IDC_WRITE, is
// looked up there.
BEGIN_MESSAGE_MAP(CCountingDlg, CQuendalDlg)
ON_BN_CLICKED(IDC_READ, OnReadCounted)
END_MESSAGE_MAP()

void ExpectErrorBox(const ShownBox& box) {
  EXPECT_EQ(box.text, "Error");
  // The caption is the running executable's file name, so it follows the name of the test binary
  // and not the dialog's title.
  EXPECT_EQ(box.caption, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(box.buttons, QStringList{"OK"});
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_FALSE(box.hasIconPixmap);
}

TEST(StartTest, CaptionControlsInitialValuesAndFocus) {
  CQuendalDlg dlg;
  EXPECT_STREQ(dlg.m_pszEndpointUrl, kQuendalEndpointUrl);
  EXPECT_STREQ(dlg.m_pszNetId, kQuendalNetId);
  const int result = RunModal(dlg, [&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Quendal");
    EXPECT_EQ(Shown(dlg), (Fields{false, "0", ""}));
    EXPECT_EQ(window->focusWidget(), dlg.GetDlgItem(IDC_READ));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));
    EXPECT_NE(dlg.m_hIcon, nullptr);

    // The seven controls in template order, which is the tab order of the five tab stops.
    const struct {
      const char* cls;
      const char* text;
      bool tabStop;
    } controls[] = {{"QPushButton", "Read", true}, {"QPushButton", "Write", true}, {"QCheckBox", "Boolean", true},
                    {"QLabel", "String", false},   {"QLabel", "Integer", false},   {"QLineEdit", "", true},
                    {"QLineEdit", "0", true}};
    // The table below is matched by index, so a control added to the dialog or moved within it
    // needs the same change there.
    const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 7);
    QWidget* previousStop = nullptr;
    for (int i = 0; i < 7; ++i) {
      QWidget* w = children[i];
      EXPECT_STREQ(w->metaObject()->className(), controls[i].cls) << i;
      EXPECT_EQ(w->property("text").toString(), controls[i].text) << i;
      EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, controls[i].tabStop) << i;
      if (controls[i].tabStop) {
        if (previousStop) {
          // Follows the focus chain past widgets that take no focus: from the check box at 2 it
          // must arrive at the line edit at 5, beyond the labels at 3 and 4.
          QWidget* next = previousStop->nextInFocusChain();
          while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
          EXPECT_EQ(next, w) << "tab from control " << i - 1;
        }
        previousStop = w;
      }
    }
    QTest::keyClick(window, Qt::Key_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST(StartTest, InitInstanceRunsTheDialogAndReturnsFalse) {
  bool sawMainWindow = false;
  // InitInstance does not return while its dialog is open, so the timer, started beforehand, has
  // to find the window, look at it and close it.
  QTimer escape;
  QObject::connect(&escape, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    CWnd* main = FwGetApp()->m_pMainWnd;
    // Has to be taken before the Escape, because m_pMainWnd is null again once InitInstance has
    // returned.
    sawMainWindow = main && main->GetSafeHwnd() == modal && modal->windowTitle() == "Quendal";
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  escape.start(5);
  EXPECT_EQ(FwGetApp()->InitInstance(), FALSE);
  EXPECT_TRUE(sawMainWindow);
  EXPECT_EQ(FwGetApp()->m_pMainWnd, nullptr) << "the dialog object is gone";
}

TEST(StartTest, ButtonsReachTheirHandlersThroughTheMessageMap) {
  // The dialog is given a bare pointer into this string, which is therefore declared first and
  // outlives it.
  const std::string dead = testsupport::DeadEndpointUrl();
  CCountingDlg dlg;
  dlg.m_pszEndpointUrl = dead.c_str();
  BoxCloser boxes;
  RunModal(dlg, [&](QWidget*) {
    Click(dlg, IDC_READ);
    EXPECT_EQ(dlg.reads, 1);
    EXPECT_TRUE(boxes.boxes.empty()) << "the derived entry took Read, not OnRead";
    Click(dlg, IDC_WRITE);
  });
  ASSERT_EQ(boxes.boxes.size(), 1u) << "OnWrite, found in the base map, reported the dead endpoint";
  ExpectErrorBox(boxes.boxes[0]);
}

TEST(StartTest, FailedConnectionGivesOneErrorBoxAndTouchesNothing) {
  const std::string dead = testsupport::DeadEndpointUrl();
  for (int button : {IDC_READ, IDC_WRITE}) {
    CQuendalDlg dlg;
    dlg.m_pszEndpointUrl = dead.c_str();
    BoxCloser boxes;
    Fields after{};
    RunModal(dlg, [&](QWidget*) {
      // Not an integer: Write would prompt if it took the controls.
      Enter(dlg, {true, "abc", "typed"});
      Click(dlg, button);
      // Copied while the dialog is still open, since the values are read from its live controls.
      after = Shown(dlg);
    });
    ASSERT_EQ(boxes.boxes.size(), 1u) << button;
    ExpectErrorBox(boxes.boxes[0]);
    EXPECT_EQ(after, (Fields{true, "abc", "typed"})) << button;
    // The members still hold their initial values although the controls say true, "abc" and
    // "typed": neither button moved data between the two once the connection had failed.
    EXPECT_EQ(dlg.m_bBoolean, 0) << button;
    EXPECT_EQ(dlg.m_nInteger, 0) << button;
    EXPECT_TRUE(dlg.m_strString.IsEmpty()) << button;
  }
}

TEST(IconPositionTest, CentredWithTruncationTowardZero) {
  // The offsets fit (client - icon + 1) / 2 in integer division: 37 and 32 give 6 / 2 = 3, 30 and
  // 32 give -1 / 2 = 0, and 28 and 32 give -3 / 2 = -1.
  const struct {
    int client, icon, offset;
  } cases[] = {{36, 32, 2}, {37, 32, 3}, {30, 32, 0}, {28, 32, -1}, {32, 32, 0}, {64, 16, 24}};
  for (const auto& c : cases) EXPECT_EQ(CentredIconOffset(c.client, c.icon), c.offset) << c.client << "/" << c.icon;
}

TEST(IconPositionTest, MinimisedDialogPaintsItsIconInTheMiddle) {
  CQuendalDlg dlg;
  QImage painted;
  RunModal(dlg, [&](QWidget* window) {
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(dlg.IsIconic());
    // The dialog's own painting, as a minimised window has no visible controls.
    painted = QImage(window->size(), QImage::Format_ARGB32);
    // Without DrawChildren among the flags, render leaves the child widgets out of the image.
    window->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    window->setWindowState(Qt::WindowNoState);
  });
  // An ASSERT that fails inside the lambda ends the lambda alone; the image is then still null,
  // and the test stops here.
  ASSERT_FALSE(painted.isNull());
  ASSERT_NE(dlg.m_hIcon, nullptr);
  const QImage& icon = dlg.m_hIcon->image;
  const int x = CentredIconOffset(painted.width(), icon.width());
  const int y = CentredIconOffset(painted.height(), icon.height());
  int compared = 0;
  for (int iy = 0; iy < icon.height(); ++iy) {
    for (int ix = 0; ix < icon.width(); ++ix) {
      // Partly transparent pixels would be mixed with the background and could not be compared
      // with the icon's own colour.
      if (qAlpha(icon.pixel(ix, iy)) != 255) continue;
      // The icon's pixel is opaque here, so setting the painted pixel's alpha to 255 leaves just
      // the colours to compare.
      EXPECT_EQ(painted.pixel(x + ix, y + iy) | 0xFF000000u, icon.pixel(ix, iy)) << ix << "," << iy;
      ++compared;
    }
  }
  // Keeps the test from passing with next to nothing compared, as it would for an icon with hardly
  // an opaque pixel.
  EXPECT_GT(compared, 100);
  // Where the icon is not, the controls are not drawn either: the background.
  EXPECT_EQ(painted.pixel(1, 1), painted.pixel(painted.width() - 2, painted.height() - 2));
}

}  // namespace
