// Tessaline: wiring of irregularly shaped LED screens.
#include "app/ChineseTexts.h"
#include "app/MainFrm.h"
#include "files/NativeName.h"
#include "files/RegularFile.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: tessaline [OPTION]... [DESIGN]\n"
    "Wires irregularly shaped LED screens to their controller card: pick an output group, the\n"
    "card lights point n of its chain, click the grid cell where it lit.\n"
    "\n"
    "  DESIGN      a design file (.wzd) to open instead of the one of the last run, as\n"
    "              File > Load opens it; a name that does not exist yet is taken by the new\n"
    "              design at its first save\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are taken as well. Settings live in\n"
    "$XDG_CONFIG_HOME/Vexmoor/ (default ~/.config/Vexmoor/): Tessaline.conf, the tool's own, and\n"
    "Halvora.conf, the LED player's link settings, only read.\n";

} // namespace

int main(int argc, char** argv)
{
    // The help and the version need no display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessaline %s\n", TESSALINE_VERSION);
            return 0;
        }
    }
    // A file-size limit fails a write with its message instead of ending the program, whatever
    // writes first (a design, a diagram, an export, a picture).
    IgnoreFileSizeSignal();
    // QApplication takes out the arguments that are its own; the rest are ours.
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vexmoor.Tessaline"));
    QByteArray design;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (options && std::strcmp(argument, "--") == 0) {
            options = false;
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            std::fprintf(stderr, "tessaline: unknown option %s (see tessaline --help)\n", argument);
            return 2;
        } else if (!design.isEmpty()) {
            std::fprintf(stderr, "tessaline: one design at a time (see tessaline --help)\n");
            return 2;
        } else {
#ifdef Q_OS_WIN
            // Windows gives the arguments as UTF-16 text; argv holds them in a code page.
            const QStringList texts = QCoreApplication::arguments();
            design = i < texts.size() ? NativeNameOf(texts[i]) : QByteArray(argument);
#else
            design = argument;
#endif
        }
    }
    if (!design.isEmpty() && !QtCanName(design)) {
        std::fprintf(stderr,
                     "tessaline: cannot open %s: the name is not UTF-8; rename it (convmv -f gbk "
                     "-t utf-8 --notest FILE) or use wzdtool\n",
                     NativeNameText(design).toLocal8Bit().constData());
        return 2;
    }

    // Qt's own dialogs and buttons in Chinese, like the rest of the window, and so are the texts
    // the window shares with the command-line tools (which keep them in English).
    TProgramTexts texts;
    TFormMain form;
    if (!design.isEmpty())
        form.OpenAtStart(NameOfNative(design));
    form.show();
    return app.exec();
}
