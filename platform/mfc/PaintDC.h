// Device contexts: painting on a window. A CPaintDC exists only while its window handles
// WM_PAINT; its destructor ends the painting.
#pragma once

#include <QPainter>

#include "FwTypes.h"

class CWnd;

class CDC {
 public:
  HDC GetSafeHdc() const { return m_hDC; }
  // Draws the icon's image with its top-left corner at (x, y); a null icon draws nothing.
  BOOL DrawIcon(int x, int y, HICON hIcon);

 protected:
  HDC m_hDC = nullptr;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

 private:
  QPainter m_painter;
};
