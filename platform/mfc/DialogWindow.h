// The widget of a CDialog while it runs: the template's frame and controls, with the Qt
// events that the framework turns into messages for its owner.
#pragma once

#include <QDialog>

#include "Resources.h"

class CWnd;

class FwDialogWindow : public QDialog {
 public:
  // Builds the frame and the controls of dialog; owner receives the messages.
  FwDialogWindow(CWnd* owner, const DialogTemplate& dialog, QWidget* parent);

  // The first control in tab order that takes the focus, or null.
  QWidget* FirstTabStop() const;

  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControl(const DialogItemTemplate& item, const struct DialogBaseUnits& units);

  CWnd* m_owner;
  QWidget* m_firstTabStop = nullptr;
  QWidget* m_lastTabStop = nullptr;
};
