// A window of the framework over its widget. Messages sent to a window go through its
// message map first and fall back to the framework's default processing.
#pragma once

#include "FwTypes.h"
#include "MessageMap.h"

class CDataExchange;

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The widget while the window exists, else null. Not owned by the caller.
  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Delivers a message now, through the message map, and returns its result.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The control with identifier nID among the window's children, or null.
  HWND GetDlgItem(int nID) const;

  // Moves data between the controls and the members: TRUE controls to members (and
  // validates), FALSE members to controls. False when a control's text was refused; the
  // refusal has been shown to the user and the focus moved to that control.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  BOOL IsIconic() const;
  void GetClientRect(LPRECT lpRect) const;
  // Sets the icon shown for the window (big: the task switcher, small: the caption) and
  // returns the previous one.
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  // A box modal to this window; the caption defaults to the application's name. Returns
  // the button that closed it (IDOK, IDCANCEL, IDYES, IDNO).
  int MessageBox(const char* lpszText, const char* lpszCaption = nullptr, UINT nType = MB_OK);
  // The same box with details that the user can show: what a short text leaves out.
  int MessageBoxWithDetails(const char* lpszText, const char* lpszDetails, const char* lpszCaption = nullptr,
                            UINT nType = MB_OK);

  BOOL OnCmdMsg(UINT nID, int nCode) override;

  // The framework's processing of a message, after the message map.
  LRESULT Default();

  static const MessageMapTable* GetThisMessageMap();
  const MessageMapTable* GetMessageMap() const override;

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  Message m_currentMsg{0, 0, 0};
  HICON m_hBigIcon = nullptr;
  HICON m_hSmallIcon = nullptr;
};
