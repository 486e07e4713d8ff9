// Data exchange between a dialog's controls and its members. Each DDX_ call moves one
// value in the direction of the exchange; a control text that cannot become its member is
// refused with the framework's prompt, the focus goes to that control, and the exchange
// stops by throwing CUserException (which UpdateData turns into FALSE).
#pragma once

#include "CString.h"
#include "FwTypes.h"

class CWnd;

// Thrown to stop an exchange whose failure the user has already been told about.
class CUserException {};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  // The control nID, remembered as the one to return to on failure. A missing control is
  // a fault of the program, not of the user: throws std::logic_error.
  HWND PrepareCtrl(int nID);
  HWND PrepareEditCtrl(int nID);
  // Puts the focus on the last prepared control (and selects an edit box's text), throws
  // CUserException.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;

 private:
  HWND m_hWndLastControl = nullptr;
  bool m_bEditLastControl = false;
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Decimal text: blanks around it, an optional sign, digits, within the range of int.
// Anything else is refused with "Please enter an integer.".
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// 0 unticked, 1 ticked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

// Validation of the value the DDX_ call just before it took from its control: outside
// minVal..maxVal it is refused with "Please enter an integer between minVal and maxVal.",
// and the exchange stops at that control. Nothing is checked when the members go to the
// controls.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);

// The integer that DDX_Text accepts, or false.
bool FwParseInt(const CString& text, int* pValue);
