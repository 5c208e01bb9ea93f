// Helpers shared by the tests: scripted prompts and small fixtures.
#pragma once

#include "app/Prompts.h"
#include "design/DesignModel.h"
#include "link/DV_Dll.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers the program's questions from a script and records what was asked.
class TScriptedPrompts : public TPrompts {
public:
    std::deque<TAnswer> Answers;           // for AskYesNoCancel; Cancel when empty
    std::deque<QString> FileNames;         // for Execute; an empty name cancels; cancel when empty
    std::function<int(QDialog&)> OnDialog; // for ExecDialog; Rejected when unset
    std::deque<QString> Folders;           // for ChooseFolder; cancel when empty

    QStringList Asked;    // texts of the Yes/No/Cancel questions
    QStringList Captions; // their captions
    QStringList Errors;   // texts of the error reports
    QStringList Messages; // texts of the OK-only messages
    QStringList Dialogs;  // titles of the file dialogs shown

    TAnswer AskYesNoCancel(QWidget* owner, const QString& text, const QString& caption) override;
    void ShowError(QWidget* owner, const QString& text) override;
    void ShowMessage(QWidget* owner, const QString& text, const QString& caption) override;
    bool Execute(QWidget* owner, TFileDialog& dialog) override;
    int ExecDialog(QDialog& dialog) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& start) override;
};

// A controller library that records its calls, one line each ("SetPixel 143 1 9 ffffff");
// both initialisations return gDllInitResult.
extern std::vector<std::string> gDllCalls;
extern int32_t gDllInitResult;
TDV_Dll RecordingDll();

class TFormMain;

// Sets up a window's design for a test: change gets copies of the header and the groups, which
// then replace the document's design (as a whole-design change, without a history).
void ChangeDesign(TFormMain& form,
                  const std::function<void(TDesignHeader& header, TDesignGroups& groups)>& change);
// Waits until the window's link worker has made every call asked of it, then lets the window
// take in what the worker reported.
void SettleLink(TFormMain& form);

// A zeroed design on the heap (the 16 blocks are 229 KB).
std::unique_ptr<TDesignGroups> NewGroups();

// Writes text values into a settings section the way another program would leave them, and
// reads a section back as text.
void PutSettings(const QString& section, const QMap<QString, QString>& values);
QMap<QString, QString> StoredSettings(const QString& section);

QByteArray ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const QByteArray& data);

// A headless virtual controller card as a child process, its output read line by line. Ended
// (and resumed first, when a test paused it) when it goes out of scope.
class TCardProcess {
public:
    ~TCardProcess();

    // Starts the card (--headless and args) in env and reads its UDP or SERIAL line.
    bool Start(const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    // The next line, or an empty text when none comes within waitMs.
    QString NextLine(int waitMs = 5000);
    // All lines up to the card's exit; false when it did not end cleanly.
    bool WaitForExit(QStringList& rest);
    bool Stop();
    // SIGSTOP and SIGCONT: a card that stops answering, and one that comes back.
    void Pause();
    void Continue();

    uint16_t Port = 0;
    QString SerialPath;

private:
    QProcess FProcess;
    bool FPaused = false;
};

#ifdef Q_OS_LINUX
// While alive, this thread's file accesses run as an unprivileged user, so that file modes bind
// also when the tests run as root. Active() is false where that cannot be done.
class TUnprivilegedFiles {
public:
    TUnprivilegedFiles();
    ~TUnprivilegedFiles();
    TUnprivilegedFiles(const TUnprivilegedFiles&) = delete;
    TUnprivilegedFiles& operator=(const TUnprivilegedFiles&) = delete;
    bool Active() const { return FActive; }

private:
    bool FWasRoot = false;
    bool FActive = false;
};
#endif
