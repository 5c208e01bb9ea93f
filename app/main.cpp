// Tessaline: wiring of irregularly shaped LED screens.
#include "app/MainFrm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt's own dialogs and buttons in Chinese, like the rest of the window.
    QTranslator qtTexts;
    if (LoadChineseQtTexts(qtTexts))
        QApplication::installTranslator(&qtTexts);
    TFormMain form;
    form.show();
    return app.exec();
}
