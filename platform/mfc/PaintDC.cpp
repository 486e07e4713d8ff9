/*
 * Lets a message handler draw icons on its window through a QPainter wrapped as a device context.
 */
#include "PaintDC.h"

#include <QWidget>

#include "Icon.h"
#include "Wnd.h"

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  if (!m_hDC || !hIcon) return FALSE;
  m_hDC->drawImage(x, y, hIcon->image);
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_painter(pWnd->GetSafeHwnd()) { m_hDC = &m_painter; }

CPaintDC::~CPaintDC() { m_painter.end(); }
