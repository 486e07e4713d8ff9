// Data exchange on real controls: both directions, and the refusal of a non-integer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "DataExchange.h"
#include "ModalDriver.h"
#include "WinApp.h"
#include "resource.h"

namespace {

class CExchangeDlg : public CDialog {
 public:
  CExchangeDlg() : CDialog(IDD_MAIN_DIALOG) {}
  CString m_strText = "caf\xE9";
  int m_bTicked = 1;
  int m_nNumber = -17;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_STRING, m_strText);
    DDX_Check(pDX, IDC_BOOLEAN, m_bTicked);
    DDX_Text(pDX, IDC_INTEGER, m_nNumber);
  }
};

TEST(DataExchangeTest, MembersToControlsAndBack) {
  CExchangeDlg dlg;
  BOOL saved = FALSE;
  RunModal(dlg, [&](QWidget*) {
    // OnInitDialog's first exchange.
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_STRING)->text(), QString::fromUtf16(u"café"));
    EXPECT_TRUE(Control<QCheckBox>(dlg, IDC_BOOLEAN)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_INTEGER)->text(), "-17");

    Control<QLineEdit>(dlg, IDC_STRING)->setText(QString::fromUtf16(u"€ \u4E2D"));
    QTest::mouseClick(Control<QCheckBox>(dlg, IDC_BOOLEAN), Qt::LeftButton);
    Control<QLineEdit>(dlg, IDC_INTEGER)->setText(" 65536 ");
    saved = dlg.UpdateData(TRUE);
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(dlg.m_strText.Str(), "\x80 ?");
  EXPECT_EQ(dlg.m_bTicked, 0);
  EXPECT_EQ(dlg.m_nNumber, 65536);
}

TEST(DataExchangeTest, NonIntegerIsRefusedWithThePromptAndFocusOnTheBox) {
  CExchangeDlg dlg;
  BoxCloser boxes;
  BOOL saved = TRUE;
  RunModal(dlg, [&](QWidget*) {
    Control<QLineEdit>(dlg, IDC_STRING)->setText("new text");
    Control<QCheckBox>(dlg, IDC_BOOLEAN)->setChecked(false);
    Control<QLineEdit>(dlg, IDC_INTEGER)->setText("abc");
    saved = dlg.UpdateData(TRUE);
    // The offscreen platform does not activate the dialog again when the box closes, so
    // look at the control that has the dialog's focus.
    EXPECT_EQ(dlg.GetSafeHwnd()->focusWidget(), dlg.GetDlgItem(IDC_INTEGER));
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_INTEGER)->selectedText(), "abc");
  });
  EXPECT_FALSE(saved);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Please enter an integer.");
  EXPECT_EQ(boxes.boxes[0].caption, QString::fromLocal8Bit(FwGetAppName()));
  EXPECT_EQ(boxes.boxes[0].buttons, QStringList{"OK"});
  // The controls before the Integer box were already taken; the Integer member kept its value.
  EXPECT_EQ(dlg.m_strText.Str(), "new text");
  EXPECT_EQ(dlg.m_bTicked, 0);
  EXPECT_EQ(dlg.m_nNumber, -17);
}

}  // namespace
