// Makes the README's picture of the dialog from the real widgets: starts quendal-device,
// writes values into it, opens the dialog, clicks Read and saves what the window shows.
//
//   build-app/tests/app/dialog_screenshot docs/quendal-dialog.png
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "DeviceLog.h"
#include "DialogState.h"
#include "QuendalApp.h"
#include "QuendalDlg.h"

CQuendalApp theApp;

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
    saved = window->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    dlg.EndDialog(IDCANCEL);
  });
  shoot.start(10);
  QTimer::singleShot(30000, [&] { dlg.EndDialog(IDCANCEL); });
  dlg.DoModal();
  if (!saved) std::fprintf(stderr, "%s: could not save %s\n", argv[0], argv[1]);
  return saved ? 0 : 1;
}
