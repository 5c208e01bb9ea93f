// Test programs' main: a QApplication on the offscreen platform at 96 dpi, with settings kept
// in a private folder, never the user's.
#include "files/DesignVersions.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Qt wants a private runtime folder (a machine with no login session has none); the
    // programs the tests start inherit it.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-tests"));
    QStandardPaths::setTestModeEnabled(true);
    // Test mode would send QSettings to ~/.qttest, shared by every test program: keep them in
    // the private folder too.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    // So are the earlier versions of the design files the tests save.
    TDesignVersions::SetDefaultFolder(config.filePath(QStringLiteral("versions")));
#ifdef Q_OS_WIN
    // The registry is one per user, whatever setPath says: each test program starts from no
    // settings of ours and leaves none (the programs run one at a time there).
    const QString ours = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vexmoor");
    QSettings(ours, QSettings::NativeFormat).remove(QString());
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
#ifdef Q_OS_WIN
    QSettings(ours, QSettings::NativeFormat).remove(QString());
#endif
    return failed;
}
