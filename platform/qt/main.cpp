// The telvarin executable: the class library runs the program over the Qt display driver.
#include <QApplication>
#include <QIcon>

#include "qt/QtDisplay.h"
#include "mfc/mfc.h"

int main(int, char** argv) {
    // The program reads no command line; Qt gets only the program's name.
    static int qtArgc = 1;
    static char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);  // the program decides when it ends
    // The running program belongs to telvarin.desktop: WM_CLASS "telvarin", "Telvarin" (the
    // entry's StartupWMClass), the Wayland app id, and the theme's icon where no window has one.
    QApplication::setApplicationName(QStringLiteral("Telvarin"));
    QApplication::setDesktopFileName(QStringLiteral("telvarin"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("telvarin")));

    qtdriver::QtDisplay display;
    win::InstallDisplay(&display);
    return AfxWinMain();
}
