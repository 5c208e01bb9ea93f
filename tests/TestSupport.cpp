#include "tests/TestSupport.h"

#include "app/MainFrm.h"
#include "design/DesignDocument.h"

#include "link/LinkWorker.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <windows.h>
#include <tlhelp32.h>
#else
#include <signal.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>
#endif

TPrompts::TAnswer TScriptedPrompts::AskYesNoCancel(QWidget*, const QString& text,
                                                   const QString& caption)
{
    Asked << text;
    Captions << caption;
    if (Answers.empty())
        return Cancel;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void TScriptedPrompts::ShowError(QWidget*, const QString& text)
{
    Errors << text;
}

void TScriptedPrompts::ShowMessage(QWidget*, const QString& text, const QString&)
{
    Messages << text;
}

bool TScriptedPrompts::Execute(QWidget*, TFileDialog& dialog)
{
    Dialogs << dialog.Title;
    if (FileNames.empty())
        return false;
    const QString name = FileNames.front();
    FileNames.pop_front();
    if (name.isEmpty())
        return false;
    dialog.FileName =
        dialog.Kind == TFileDialog::Save ? WithDefaultExtension(name, dialog.DefaultExt) : name;
    return true;
}

int TScriptedPrompts::ExecDialog(QDialog& dialog)
{
    return OnDialog ? OnDialog(dialog) : int(QDialog::Rejected);
}

QString TScriptedPrompts::ChooseFolder(QWidget*, const QString& title, const QString&)
{
    Dialogs << title;
    if (Folders.empty())
        return QString();
    const QString folder = Folders.front();
    Folders.pop_front();
    return folder;
}

void ChangeDesign(TFormMain& form,
                  const std::function<void(TDesignHeader& header, TDesignGroups& groups)>& change)
{
    TDesignDocument& doc = *form.Document();
    TDesignHeader header = doc.Header();
    auto groups = std::make_unique<TDesignGroups>(doc.Groups());
    change(header, *groups);
    doc.SetDesign(header, *groups);
}

std::unique_ptr<TDesignGroups> NewGroups()
{
    auto groups = std::make_unique<TDesignGroups>();
    std::memset(groups->data(), 0, sizeof(TGroupBlock) * groups->size());
    return groups;
}

void PutSettings(const QString& section, const QMap<QString, QString>& values)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", section);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
}

QMap<QString, QString> StoredSettings(const QString& section)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", section);
    QMap<QString, QString> values;
    for (const QString& key : settings.childKeys())
        values[key] = settings.value(key).toString();
    return values;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

std::vector<std::string> gDllCalls;
int32_t gDllInitResult = 0;

namespace {

int32_t RecComInitial(int32_t link, int32_t port, int32_t baud, int32_t address, int32_t timeOut,
                      int32_t retry, int32_t reserved)
{
    char text[128];
    snprintf(text, sizeof text, "ComInitial %d %d %d %d %d %d %d", link, port, baud, address,
             timeOut, retry, reserved);
    gDllCalls.push_back(text);
    return gDllInitResult;
}

int32_t RecNetInitial(int32_t link, const char* access, const char* ip, int32_t delay, int32_t mode,
                      uint16_t port, int32_t reserved)
{
    gDllCalls.push_back("NetInitial " + std::to_string(link) + " " + access + " [" + ip + "] " +
                        std::to_string(delay) + " " + std::to_string(mode) + " " +
                        std::to_string(port) + " " + std::to_string(reserved));
    return gDllInitResult;
}

int32_t RecClrScr(int32_t link, int32_t reserved)
{
    gDllCalls.push_back("ClrScr " + std::to_string(link) + " " + std::to_string(reserved));
    return 0;
}

int32_t RecSetPixel(int32_t link, int32_t x, uint16_t y, uint32_t colour)
{
    char text[64];
    snprintf(text, sizeof text, "SetPixel %d %d %d %06x", link, x, y, colour);
    gDllCalls.push_back(text);
    return 0;
}

int32_t RecReset(int32_t link, int32_t mode)
{
    gDllCalls.push_back("Reset " + std::to_string(link) + " " + std::to_string(mode));
    return 0;
}

int32_t RecClose(int32_t link)
{
    gDllCalls.push_back("Close " + std::to_string(link));
    return 0;
}

} // namespace

TDV_Dll RecordingDll()
{
    TDV_Dll dll;
    dll.DV_ComInitial = RecComInitial;
    dll.DV_NetInitial = RecNetInitial;
    dll.DV_ClrScr = RecClrScr;
    dll.DV_SetPixel = RecSetPixel;
    dll.DV_Reset = RecReset;
    dll.DV_Close = RecClose;
    return dll;
}

TCardProcess::~TCardProcess()
{
    if (FProcess.state() != QProcess::NotRunning) {
        Continue();
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

bool TCardProcess::Start(const QStringList& args, const QProcessEnvironment& env)
{
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
                   QStringList{QStringLiteral("--headless")} + args);
    if (!FProcess.waitForStarted(5000))
        return false;
    const QString first = NextLine();
    if (first.startsWith(QLatin1String("UDP ")))
        Port = uint16_t(first.mid(4).toUInt());
    else if (first.startsWith(QLatin1String("SERIAL ")))
        SerialPath = first.mid(7);
    else
        return false;
    return true;
}

QString TCardProcess::NextLine(int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!FProcess.canReadLine() && clock.elapsed() < waitMs)
        if (!FProcess.waitForReadyRead(int(waitMs - clock.elapsed())))
            break;
    if (!FProcess.canReadLine())
        return {};
    return QString::fromUtf8(FProcess.readLine()).trimmed();
}

bool TCardProcess::WaitForExit(QStringList& rest)
{
    if (!FProcess.waitForFinished(5000))
        return false;
    for (const QByteArray& line : FProcess.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            rest << QString::fromUtf8(line.trimmed());
    return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
}

bool TCardProcess::Stop()
{
    Continue();
    FProcess.terminate();
    return FProcess.waitForFinished(5000) && FProcess.exitStatus() == QProcess::NormalExit &&
           FProcess.exitCode() == 0;
}

#ifdef Q_OS_WIN
namespace {

// Suspends or resumes every thread of a process, as SIGSTOP and SIGCONT do.
bool ForEachThread(qint64 process, bool suspend)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool any = false;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != DWORD(process))
            continue;
        if (const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            any = (suspend ? SuspendThread(thread) : ResumeThread(thread)) != DWORD(-1) || any;
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
    return any;
}

} // namespace

void TCardProcess::Pause()
{
    if (FProcess.processId() > 0 && ForEachThread(FProcess.processId(), true))
        FPaused = true;
}

void TCardProcess::Continue()
{
    if (FPaused && FProcess.processId() > 0)
        ForEachThread(FProcess.processId(), false);
    FPaused = false;
}
#else
void TCardProcess::Pause()
{
    if (FProcess.processId() > 0 && ::kill(pid_t(FProcess.processId()), SIGSTOP) == 0)
        FPaused = true;
}

void TCardProcess::Continue()
{
    if (FPaused && FProcess.processId() > 0)
        ::kill(pid_t(FProcess.processId()), SIGCONT);
    FPaused = false;
}

#endif

void SettleLink(TFormMain& form)
{
    if (form.FLink) {
        EXPECT_TRUE(form.FLink->WaitIdle(10000)) << "the link worker is still busy";
    }
    QCoreApplication::processEvents();
}

#ifdef Q_OS_LINUX
TUnprivilegedFiles::TUnprivilegedFiles()
{
    FWasRoot = geteuid() == 0;
    if (FWasRoot) {
        setfsuid(65534);
        FActive = setfsuid(65534) == 65534;
    } else {
        FActive = true;
    }
}

TUnprivilegedFiles::~TUnprivilegedFiles()
{
    if (FWasRoot)
        setfsuid(0);
}
#endif
