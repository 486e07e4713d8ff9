// quendal-bench-dialog-child: one start of the dialog, ended at its first paint. "ours" runs
// the real application object through the framework's entry point, as the quendal program
// does; "bare" shows a plain QDialog with the same seven widgets. Prints the monotonic
// time of the first paint; the parent measures from before it started this process.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "QuendalApp.h"

CQuendalApp theApp;  // the program's one application object, as quendal has it

namespace {

long long MonotonicNanos() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && object->isWidgetType()) {
      std::printf("first-paint-ns %lld\n", MonotonicNanos());
      std::fflush(stdout);
      _exit(0);  // the figure ends here; tearing the dialog down is not part of it
    }
    return false;
  }
};

void WatchForFirstPaint() {
  qApp->installEventFilter(new FirstPaint);
  QTimer::singleShot(10000, [] { _exit(3); });  // never painted: give up, bounded
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForFirstPaint)

namespace {

// The template's controls at its positions, in pixels of a 6x13 dialog base unit.
int RunBare(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle("Quendal");
  auto px = [](int dluX, int dluY, int cx, int cy) {
    return QRect(dluX * 6 / 4, dluY * 13 / 8, cx * 6 / 4, cy * 13 / 8);
  };
  dialog.resize(px(0, 0, 121, 107).size());
  (new QPushButton("Read", &dialog))->setGeometry(px(7, 86, 50, 14));
  (new QPushButton("Write", &dialog))->setGeometry(px(64, 86, 50, 14));
  (new QCheckBox("Boolean", &dialog))->setGeometry(px(32, 7, 47, 14));
  (new QLabel("String", &dialog))->setGeometry(px(7, 56, 107, 10));
  (new QLabel("Integer", &dialog))->setGeometry(px(7, 26, 107, 9));
  (new QLineEdit(&dialog))->setGeometry(px(7, 66, 107, 12));
  (new QLineEdit(&dialog))->setGeometry(px(7, 37, 107, 12));
  return dialog.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "ours") != 0 && std::strcmp(argv[1], "bare") != 0)) {
    std::fprintf(argc > 1 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr,
                 "Usage: %s ours|bare\nStarts the dialog (ours: the application's, bare: a QDialog with the same\n"
                 "seven widgets), prints \"first-paint-ns T\" (CLOCK_MONOTONIC) at its first paint and exits.\n"
                 "Run by quendal-bench-dialog.\n",
                 argv[0]);
    return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  const bool bare = std::strcmp(argv[1], "bare") == 0;
  argv[1] = argv[0];  // the framework sees the program name and nothing else
  return bare ? RunBare(argc - 1, argv + 1) : FwWinMain(argc - 1, argv + 1);
}
