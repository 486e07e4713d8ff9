// A modal dialog from a template: geometry in dialog units, the template's font, controls
// in tab order, default button, and the ways it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DialogUnits.h"
#include "ModalDriver.h"
#include "Resources.h"
#include "resource.h"

namespace {

// A dialog on the application's template with the framework's own handling only.
class CPlainDlg : public CDialog {
 public:
  CPlainDlg() : CDialog(IDD_MAIN_DIALOG) {}
  int initCalls = 0;
  BOOL OnInitDialog() override {
    // The base call stays in, so the count is the only difference from the framework's own
    // start-up.
    ++initCalls;
    return CDialog::OnInitDialog();
  }
};

// A dialog whose Cancel command is taken by its own map entry.
class CKeepOpenDlg : public CDialog {
 public:
  CKeepOpenDlg() : CDialog(IDD_MAIN_DIALOG) {}
  int cancels = 0;

 protected:
  // Neither ends the dialog nor calls the base, so a Cancel command leaves the window open and
  // only raises the count.
  void OnCancelKept() { ++cancels; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeepOpenDlg, CDialog)
ON_COMMAND(IDCANCEL, CKeepOpenDlg::OnCancelKept)
END_MESSAGE_MAP()

TEST(DialogUnitsTest, MulDivRoundsHalfAwayFromZero) {
  // 121*6/4 is 181.5 and gives 182, -1*1/2 is -0.5 and gives -1; truncation would yield 181 and 0.
  const struct {
    int x, num, den, expected;
  } cases[] = {{121, 6, 4, 182}, {107, 13, 8, 174}, {7, 6, 4, 11}, {1, 1, 2, 1},
               {-1, 1, 2, -1},   {5, 2, 4, 3},      {0, 9, 4, 0}};
  for (const auto& c : cases) EXPECT_EQ(FwMulDiv(c.x, c.num, c.den), c.expected) << c.x << "*" << c.num << "/" << c.den;
  // Horizontal units are quarters of the base width, vertical ones eighths of its height: x 7*6/4
  // = 10.5 gives 11, y 86*13/8 = 139.75 gives 140, width 50*6/4 = 75, height 14*13/8 = 22.75 gives
  // 23.
  const QRect r = FwMapDialogRect({6, 13}, 7, 86, 50, 14);
  EXPECT_EQ(r, QRect(11, 140, 75, 23));
}

TEST(DialogTest, BuildsTheTemplateInDialogUnitsOfItsFont) {
  const DialogTemplate* tpl = FwFindDialogTemplate(IDD_MAIN_DIALOG);
  ASSERT_NE(tpl, nullptr);
  CPlainDlg dlg;
  const int result = RunModal(dlg, [&](QWidget* window) {
    // "MS Sans Serif" is not on the machine; the substitute is.
    EXPECT_EQ(QFontInfo(window->font()).family(), "Liberation Sans");
    EXPECT_EQ(window->font().pointSize(), 8);
    // Base units are measured from the window's actual font, so the expected geometry below
    // follows its metrics and needs no fixed pixel numbers.
    const DialogBaseUnits units = FwGetDialogBaseUnits(window->font());
    EXPECT_GT(units.cx, 3);
    EXPECT_GT(units.cy, 8);
    EXPECT_EQ(window->size(), FwMapDialogRect(units, 0, 0, tpl->cx, tpl->cy).size());
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a modal frame is not resizable";
    EXPECT_EQ(window->windowTitle(), "Quendal");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);

    // Every control where the template puts it, of its class, inside the client area.
    QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Fatal on a mismatch, because the loop indexes both lists with the same i. It relies on the
    // children being listed in the template's order.
    ASSERT_EQ(children.size(), static_cast<qsizetype>(tpl->items.size()));
    for (std::size_t i = 0; i < tpl->items.size(); ++i) {
      const DialogItemTemplate& item = tpl->items[i];
      QWidget* w = children[static_cast<qsizetype>(i)];
      SCOPED_TRACE(item.text);
      EXPECT_EQ(w->geometry(), FwMapDialogRect(units, item.x, item.y, item.cx, item.cy));
      EXPECT_TRUE(window->rect().contains(w->geometry()));
      // Labels sharing IDC_STATIC are expected to carry -1 as their id.
      EXPECT_EQ(w->property("fwControlId").toInt(), item.id == IDC_STATIC ? -1 : item.id);
      EXPECT_TRUE(w->isVisible());
      // Edit and static are told apart by window class; the rest are buttons, where the masked
      // type bits of the style separate a check box from a push button.
      const char* cls = item.windowClass == DialogItemClass::kEdit      ? "QLineEdit"
                        : item.windowClass == DialogItemClass::kStatic  ? "QLabel"
                        : (item.style & BS_TYPEMASK) == BS_AUTOCHECKBOX ? "QCheckBox"
                                                                        : "QPushButton";
      EXPECT_STREQ(w->metaObject()->className(), cls);
    }
    auto* read = Control<QPushButton>(dlg, IDC_READ);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isDefault());
    EXPECT_FALSE(Control<QPushButton>(dlg, IDC_WRITE)->isDefault());
    EXPECT_TRUE(Control<QLineEdit>(dlg, IDC_INTEGER)->hasFrame());
    // Tab stops in template order, labels skipped, back to the start.
    const int expected[] = {IDC_READ, IDC_WRITE, IDC_BOOLEAN, IDC_STRING, IDC_INTEGER, IDC_READ};
    // Starts at the Read button and follows Qt's focus chain, which also holds widgets that take
    // no focus and the window itself; the inner loop steps over both. The repeated IDC_READ at the
    // end proves that the chain wraps round.
    QWidget* w = read;
    for (int id : expected) {
      EXPECT_EQ(w, dlg.GetDlgItem(id)) << "tab stop " << id;
      w = w->nextInFocusChain();
      while (w->focusPolicy() == Qt::NoFocus || w == window) w = w->nextInFocusChain();
    }
  });
  // The script leaves the dialog open, so this result comes from the Esc that RunModal sends
  // afterwards.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dlg.initCalls, 1);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr) << "the window is gone when DoModal returns";
}

TEST(DialogTest, EscCloseBoxAndEndDialogEndIt) {
  const struct {
    const char* how;
    std::function<void(CDialog&, QWidget*)> end;
    int result;
  } cases[] = {
      {"Esc", [](CDialog&, QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL},
      {"close box", [](CDialog&, QWidget* w) { w->close(); }, IDCANCEL},
      {"EndDialog", [](CDialog& d, QWidget*) { d.EndDialog(IDOK); }, IDOK},
  };
  for (const auto& c : cases) {
    CPlainDlg dlg;
    bool stillOpen = true;
    EXPECT_EQ(RunModal(dlg,
                       [&](QWidget* w) {
                         c.end(dlg, w);
                         // Read inside the script, before RunModal can send its own Esc. A way of
                         // ending that did nothing would therefore show up here, even though the
                         // Esc would still produce IDCANCEL.
                         stillOpen = w->isVisible();
                       }),
              c.result)
        << c.how;
    EXPECT_FALSE(stillOpen) << c.how;
  }
}

TEST(DialogTest, CancelGoesThroughTheMessageMap) {
  CKeepOpenDlg dlg;
  bool openAfterEsc = false;
  RunModal(dlg, [&](QWidget* w) {
    QTest::keyClick(w, Qt::Key_Escape);
    w->close();
    openAfterEsc = w->isVisible();
    // Esc and the close box have each raised the count by now. Ending the dialog directly hides
    // it, so RunModal sends no further Esc, which would make the count 3 and leave the dialog to
    // the watchdog.
    dlg.EndDialog(IDCANCEL);
  });
  EXPECT_TRUE(openAfterEsc) << "the map's own Cancel handler kept the dialog open";
  EXPECT_EQ(dlg.cancels, 2);
}

TEST(DialogTest, MissingTemplateFailsAtOnce) {
  CDialog dlg(4711);
  // Called without RunModal, which expects a window to appear and would report a failure when none
  // does.
  EXPECT_EQ(dlg.DoModal(), -1);
}

}  // namespace
