/*
 * Builds a Qt dialog from a template and reports what the user does to the owner as messages. The
 * constructor works in a fixed order: window flags, font, base units measured from that font,
 * size, then the controls, which are placed in those units. Button clicks, Esc, the close box and
 * the help key leave as WM_COMMAND, repaints as WM_PAINT. The controls are Qt children and are
 * deleted with the window.
 */
#include "DialogWindow.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "QtText.h"
#include "Wnd.h"

namespace {

Qt::Alignment StaticAlignment(DWORD style) {
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT:
      return Qt::AlignRight | Qt::AlignTop;
    default:
      return Qt::AlignLeft | Qt::AlignTop;
  }
}

}  // namespace

FwDialogWindow::FwDialogWindow(CWnd* owner, const DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent), m_owner(owner) {
  // CustomizeWindowHint drops Qt's default title bar and buttons, so only what the template asks
  // for appears.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  // WS_CAPTION is two bits, one of them WS_BORDER: 0x00800000 alone is a border without a title,
  // so both must be set.
  if ((dialog.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (dialog.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialog.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (dialog.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(FwAnsiToQString(dialog.caption ? dialog.caption : ""));
  setSizeGripEnabled(false);

  // Must come before the font is made and measured, since the base units, and so the whole layout,
  // depend on the face chosen.
  FwInstallFontSubstitutes();
  if (dialog.style & DS_SETFONT) setFont(FwTemplateFont(dialog));
  const DialogBaseUnits units = FwGetDialogBaseUnits(font());

  const QRect frame = FwMapDialogRect(units, dialog.x, dialog.y, dialog.cx, dialog.cy);
  // The template's size is the client area; without a thick frame the user cannot resize.
  if (dialog.style & WS_THICKFRAME) {
    resize(frame.size());
  } else {
    setFixedSize(frame.size());
  }
  if (!(dialog.style & DS_CENTER)) move(frame.topLeft());

  for (const DialogItemTemplate& item : dialog.items) CreateControl(item, units);
}

void FwDialogWindow::CreateControl(const DialogItemTemplate& item, const DialogBaseUnits& units) {
  const QString text = FwAnsiToQString(item.text ? item.text : "");
  QWidget* control = nullptr;
  switch (item.windowClass) {
    case DialogItemClass::kButton: {
      // The low four bits are one number, not separate flags: 3 is BS_AUTOCHECKBOX. Kinds not
      // tested here become push buttons.
      const DWORD kind = item.style & BS_TYPEMASK;
      if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE) {
        auto* box = new QCheckBox(text, this);
        box->setTristate(kind == BS_AUTO3STATE);
        control = box;
        // clicked, unlike toggled, stays silent when code sets the state. The id is copied because
        // item is only a reference.
        connect(box, &QCheckBox::clicked, this,
                [this, id = item.id] { m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); });
      } else {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(true);
        button->setDefault(kind == BS_DEFPUSHBUTTON);
        control = button;
        // Every click becomes WM_COMMAND/BN_CLICKED; the message map picks the handler.
        connect(button, &QPushButton::clicked, this,
                [this, id = item.id] { m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); });
      }
      break;
    }
    case DialogItemClass::kEdit: {
      auto* edit = new QLineEdit(text, this);
      edit->setFrame((item.style & WS_BORDER) != 0);
      edit->setReadOnly((item.style & ES_READONLY) != 0);
      if (item.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
      if (item.style & ES_CENTER) edit->setAlignment(Qt::AlignHCenter);
      if (item.style & ES_RIGHT) edit->setAlignment(Qt::AlignRight);
      control = edit;
      break;
    }
    case DialogItemClass::kStatic: {
      auto* label = new QLabel(text, this);
      label->setAlignment(StaticAlignment(item.style));
      // Keeps Qt from reading text that looks like HTML as markup.
      label->setTextFormat(Qt::PlainText);
      control = label;
      break;
    }
  }
  control->setObjectName(QString::number(item.id == IDC_STATIC ? -1 : item.id));
  control->setProperty("fwControlId", item.id == IDC_STATIC ? -1 : static_cast<int>(item.id));
  control->setGeometry(FwMapDialogRect(units, item.x, item.y, item.cx, item.cy));
  control->setEnabled(!(item.style & WS_DISABLED));
  control->setVisible((item.style & WS_VISIBLE) != 0);
  if (item.style & WS_TABSTOP) {
    control->setFocusPolicy(Qt::StrongFocus);
    // Chaining each tab stop to the previous one makes template order the tab order.
    if (m_lastTabStop) QWidget::setTabOrder(m_lastTabStop, control);
    if (!m_firstTabStop) m_firstTabStop = control;
    m_lastTabStop = control;
  } else {
    control->setFocusPolicy(Qt::NoFocus);
  }
}

QWidget* FwDialogWindow::FirstTabStop() const { return m_firstTabStop; }

// The base reject is not called, so the dialog stays open unless the owner's handling ends it.
void FwDialogWindow::reject() {
  // Esc and the close box both arrive here: they are the dialog's Cancel command.
  m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
}

// Qt allows a painter on a widget only during its paint event, so the owner must draw while
// handling this message.
void FwDialogWindow::paintEvent(QPaintEvent*) { m_owner->SendMessage(WM_PAINT); }

void FwDialogWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::HelpContents)) {
    m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0));
    return;
  }
  QDialog::keyPressEvent(event);
}
