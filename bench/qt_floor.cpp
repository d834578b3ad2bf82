// The floor telvarin's idle figures are read against: a bare Qt Widgets window of the
// same size with a one-second timer that does nothing.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 497;
    const int height = argc > 2 ? std::atoi(argv[2]) : 226;
    QWidget window;
    window.setWindowTitle(QStringLiteral("qt_floor"));
    window.setFixedSize(width, height);
    window.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(1000);
    return QApplication::exec();
}
