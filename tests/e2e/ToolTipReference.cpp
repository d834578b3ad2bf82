// A tooltip as Qt draws one on this screen with the given text, for the end-to-end test to
// compare the tray icon's tooltip with. Prints its size.
#include <QApplication>
#include <QToolTip>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png TEXT\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QToolTip::showText(QPoint(100, 100), QString::fromUtf8(argv[2]));
    QWidget* tip = nullptr;
    for (int i = 0; i < 100 && !tip; ++i) {
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    }
    if (!tip || !tip->grab().save(QString::fromLocal8Bit(argv[1]))) return 1;
    std::printf("%d %d\n", tip->width(), tip->height());
    return 0;
}
