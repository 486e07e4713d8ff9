// The three fields of the running main dialog, as the user sees them.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <ostream>

#include "ModalDriver.h"
#include "resource.h"

struct Fields {
  bool boolean;
  QString integer;
  QString string;
  friend bool operator==(const Fields&, const Fields&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{" << f.boolean << ", \"" << f.integer.toStdString() << "\", \"" << f.string.toStdString() << "\"}";
  }
};

inline Fields Shown(CWnd& dlg) {
  return {Control<QCheckBox>(dlg, IDC_BOOLEAN)->isChecked(), Control<QLineEdit>(dlg, IDC_INTEGER)->text(),
          Control<QLineEdit>(dlg, IDC_STRING)->text()};
}

// Puts values into the fields as a user would leave them (the check box by a click).
inline void Enter(CWnd& dlg, const Fields& f) {
  auto* box = Control<QCheckBox>(dlg, IDC_BOOLEAN);
  if (box->isChecked() != f.boolean) QTest::mouseClick(box, Qt::LeftButton);
  Control<QLineEdit>(dlg, IDC_INTEGER)->setText(f.integer);
  Control<QLineEdit>(dlg, IDC_STRING)->setText(f.string);
}

inline void Click(CWnd& dlg, int nID) { QTest::mouseClick(Control<QPushButton>(dlg, nID), Qt::LeftButton); }
