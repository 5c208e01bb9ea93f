// Tessaline: wiring of irregularly shaped LED screens.
#include "app/ChineseTexts.h"
#include "app/MainFrm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt's own dialogs and buttons in Chinese, like the rest of the window, and so are the texts
    // the window shares with the command-line tools (which keep them in English).
    TProgramTexts texts;
    TFormMain form;
    form.show();
    return app.exec();
}
