// Makes the README's picture of the dialog from the real widgets: starts quendal-device,
// writes values into it, opens the dialog, clicks Read and saves what the window shows, with
// the tooltip that names the endpoint as it appears when the pointer rests on the dialog.
//
//   build-app/tests/app/dialog_screenshot docs/quendal-dialog.png
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cstdio>

#include "DeviceLog.h"
#include "DialogState.h"
#include "QuendalApp.h"
#include "QuendalDlg.h"

CQuendalApp theApp;

namespace {

// The window and, below its pointer, its tooltip: each is a window of its own, so the
// picture is put together from both.
QPixmap WithToolTip(QWidget* window) {
  const QPoint pointer(24, window->height() - 12);
  QTest::mouseMove(window, pointer);
  QTest::qWait(50);
  QToolTip::showText(window->mapToGlobal(pointer), window->toolTip(), window, QRect(), 10000);
  QWidget* tip = nullptr;
  for (int waited = 0; !tip && waited < 2000; waited += 20) {
    QTest::qWait(20);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
  }
  const QPixmap shot = window->grab();
  if (!tip) {
    std::fprintf(stderr, "the tooltip did not show\n");
    return shot;
  }
  const QPoint at = tip->pos() - window->geometry().topLeft();
  const QRect all = QRect(QPoint(0, 0), shot.size()).united(QRect(at, tip->size()));
  QPixmap picture(all.size());
  picture.fill(window->palette().color(QPalette::Window));
  QPainter painter(&picture);
  painter.drawPixmap(-all.topLeft(), shot);
  painter.drawPixmap(at - all.topLeft(), tip->grab());
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  theApp.SetExecutable(argv[0]);
  testsupport::DeviceProcess dev;
  std::string block = std::string("1\x05\x02") + "hello";
  block.resize(84, '\0');
  SeedMemory(dev, block);

  CQuendalDlg dlg;
  const std::string url = dev.EndpointUrl();
  dlg.m_pszEndpointUrl = url.c_str();
  bool saved = false;
  QTimer shoot;
  QObject::connect(&shoot, &QTimer::timeout, [&] {
    QWidget* window = dlg.GetSafeHwnd();
    if (!window || !window->isVisible() || QApplication::activeModalWidget() != window) return;
    shoot.stop();
    Click(dlg, IDC_READ);
    saved = WithToolTip(window).save(QString::fromLocal8Bit(argv[1]), "PNG");
    dlg.EndDialog(IDCANCEL);
  });
  shoot.start(10);
  QTimer::singleShot(30000, [&] { dlg.EndDialog(IDCANCEL); });
  dlg.DoModal();
  if (!saved) std::fprintf(stderr, "%s: could not save %s\n", argv[0], argv[1]);
  return saved ? 0 : 1;
}
