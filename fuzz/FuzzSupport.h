// Shared by the fuzz targets: one application object for the whole run, on the offscreen
// platform, with Qt's warnings kept off the fuzzer's output.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

inline void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

// gui: a QGuiApplication (fonts, text documents), else a QCoreApplication.
inline void StartQt(int* argc, char*** argv, bool gui)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    if (gui)
        new QGuiApplication(*argc, *argv);
    else
        new QCoreApplication(*argc, *argv);
}
