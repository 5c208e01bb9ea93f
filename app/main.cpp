// Tessaline: wiring of irregularly shaped LED screens.
#include "app/MainFrm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFormMain form;
    form.show();
    return app.exec();
}
