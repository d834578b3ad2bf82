// The telvarin executable: the class library runs the program over the Qt display driver.
#include <QApplication>

#include "qt/QtDisplay.h"
#include "mfc/mfc.h"

int main(int, char** argv) {
    // The program reads no command line; Qt gets only the program's name.
    static int qtArgc = 1;
    static char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);  // the program decides when it ends

    qtdriver::QtDisplay display;
    win::InstallDisplay(&display);
    return AfxWinMain();
}
