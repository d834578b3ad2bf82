// The floors telvarin's idle figures are read against: a bare Qt Widgets window of the
// same size with a one-second timer that does nothing, or (`edits`) one whose timer
// rewrites the texts of eight read-only line edits, as a panel of changing figures does.
// Qt's timers are coarse by default: a one-second timer may come up to 5 % early or late,
// so that it wakes with the other such timers of the machine, on the whole second.
// Telvarin's tick comes the same way. `precise` is the bare window with a timer that never
// comes early and so wakes on its own, as telvarin's tick did before.
// Usage: qt_floor [WIDTH HEIGHT [edits|precise]]
#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 497;
    const int height = argc > 2 ? std::atoi(argv[2]) : 226;
    const bool edits = argc > 3 && std::strcmp(argv[3], "edits") == 0;
    const bool precise = argc > 3 && std::strcmp(argv[3], "precise") == 0;
    QWidget window;
    window.setWindowTitle(edits     ? QStringLiteral("qt_floor_edits")
                          : precise ? QStringLiteral("qt_floor_precise")
                                    : QStringLiteral("qt_floor"));
    window.setFixedSize(width, height);
    std::array<QLineEdit*, 8> figures{};
    if (edits) {
        auto* grid = new QGridLayout(&window);
        for (std::size_t i = 0; i < figures.size(); ++i) {
            figures[i] = new QLineEdit(&window);
            figures[i]->setReadOnly(true);
            grid->addWidget(figures[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
        }
    }
    window.show();
    QTimer tick;
    unsigned long long second = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++second;
        for (QLineEdit* figure : figures)
            if (figure) figure->setText(QString::number(second * 1000));
    });
    if (precise) tick.setTimerType(Qt::PreciseTimer);
    tick.start(1000);
    return QApplication::exec();
}
