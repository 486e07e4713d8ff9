/*
 * Moves values between a dialog's controls and its members, in the direction m_bSaveAndValidate
 * gives. Each DDX_ function gets its control through PrepareCtrl or PrepareEditCtrl, which record
 * it in the CDataExchange. Fail uses that record, so a DDV_ check must directly follow the DDX_
 * call of its control. A wrong or missing control throws std::logic_error, while bad input shows a
 * message and ends in CUserException.
 */
#include "DataExchange.h"

#include <QCheckBox>
#include <QLineEdit>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

#include "MessageBox.h"
#include "QtText.h"
#include "Wnd.h"

namespace {

constexpr const char* kParseIntPrompt = "Please enter an integer.";

// qobject_cast yields null for a null handle as well as for another kind of widget, so both throw.
QLineEdit* EditOf(HWND hWnd) {
  auto* edit = qobject_cast<QLineEdit*>(hWnd);
  if (!edit) throw std::logic_error("data exchange: control is not an edit box");
  return edit;
}

}  // namespace

HWND CDataExchange::PrepareCtrl(int nID) {
  HWND hWnd = m_pDlgWnd->GetDlgItem(nID);
  if (!hWnd) throw std::logic_error("data exchange: no control " + std::to_string(nID));
  m_hWndLastControl = hWnd;
  // Cleared for each control, so that Fail does not treat a check box as an edit box.
  m_bEditLastControl = false;
  return hWnd;
}

HWND CDataExchange::PrepareEditCtrl(int nID) {
  HWND hWnd = PrepareCtrl(nID);
  // Set after PrepareCtrl, which clears it.
  m_bEditLastControl = true;
  return hWnd;
}

void CDataExchange::Fail() {
  if (m_hWndLastControl) {
    m_hWndLastControl->setFocus(Qt::OtherFocusReason);
    if (m_bEditLastControl) EditOf(m_hWndLastControl)->selectAll();
  }
  throw CUserException();
}

// Trims white space at both ends, then requires the rest to be one number: " +42 " gives 42, while
// "" and "4 2" give false. *pValue is written only on success.
bool FwParseInt(const CString& text, int* pValue) {
  const std::string& s = text.Str();
  std::size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  // from_chars takes '-' but not '+'; a '+' must be followed by a digit.
  if (begin < end && s[begin] == '+') {
    ++begin;
    // Without this test "+-5" would pass as -5, because from_chars accepts the minus left after
    // the plus.
    if (begin == end || !std::isdigit(static_cast<unsigned char>(s[begin]))) return false;
  }
  if (begin == end) return false;
  int value = 0;
  // from_chars stops at the first character that is not a digit: "12x" yields 12 with ptr at the
  // x, hence the comparison of ptr with the end below.
  const auto [ptr, ec] = std::from_chars(s.data() + begin, s.data() + end, value, 10);
  // A value out of range is refused rather than silently wrapped.
  if (ec != std::errc() || ptr != s.data() + end) return false;
  *pValue = value;
  return true;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  QLineEdit* edit = EditOf(pDX->PrepareEditCtrl(nIDC));
  if (pDX->m_bSaveAndValidate) {
    value = FwQStringToAnsi(edit->text());
  } else {
    edit->setText(FwAnsiToQString(value));
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  QLineEdit* edit = EditOf(pDX->PrepareEditCtrl(nIDC));
  if (pDX->m_bSaveAndValidate) {
    int parsed = 0;
    if (!FwParseInt(FwQStringToAnsi(edit->text()), &parsed)) {
      // The message comes before Fail, which throws; value therefore keeps its old content.
      FwShowMessageBox(pDX->m_pDlgWnd->GetSafeHwnd(), kParseIntPrompt, nullptr, MB_OK | MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    value = parsed;
  } else {
    edit->setText(QString::number(value));
  }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  // Both bounds are allowed values.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  const std::string prompt =
      "Please enter an integer between " + std::to_string(minVal) + " and " + std::to_string(maxVal) + ".";
  FwShowMessageBox(pDX->m_pDlgWnd->GetSafeHwnd(), prompt.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  auto* box = qobject_cast<QCheckBox*>(pDX->PrepareCtrl(nIDC));
  if (!box) throw std::logic_error("data exchange: control is not a check box");
  if (pDX->m_bSaveAndValidate) {
    value = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
  } else {
    // A value other than 1 or 2 shows as unticked, so a 5 would be read back as 0.
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
  }
}
