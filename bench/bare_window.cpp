// The reference for the start-up trial: a bare Qt main window with a menu bar and a status bar,
// the size of the tool's window, shown and left running.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare-window"));
    window.menuBar()->addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("退出"));
    window.statusBar()->showMessage(QStringLiteral("40x40"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
