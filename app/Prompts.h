// The prompt seam: every modal question the program asks goes through TPrompts, so that tests
// can answer them. TQtPrompts is the real implementation.
#pragma once

#include <QString>

class QAbstractButton;
class QDateTime;
class QDialog;
class QMessageBox;
class QTranslator;
class QWidget;

// The program's caption, carried by every message box of its own.
extern const char* const kProgramCaption; // "异形屏连线设置"

// Loads Qt's simplified Chinese texts (qtbase_zh_CN) from Qt's translations folder.
bool LoadChineseQtTexts(QTranslator& translator);

// A file dialog as the program describes it; FileName is the name last chosen in it.
struct TFileDialog {
    enum TKind { Open, Save };
    TKind Kind = Open;
    QString Title;      // empty: the platform's own title
    QString Filter;     // "description|pattern;pattern"
    QString DefaultExt; // without the dot; empty: none
    QString FileName;
};

// Qt's form of a "description|pattern;pattern" filter: "description (pattern pattern)", or the
// description alone when it ends in those patterns in parentheses already.
QString QtFilterOf(const QString& filter);

// A file's size and time as the file dialogs list them, in the program's locale (QLocale()).
QString FileListSize(qint64 bytes);
QString FileListTime(const QDateTime& time);

// name with "." + ext added when name has no extension (and ext is not empty).
QString WithDefaultExtension(const QString& name, const QString& ext);

class TPrompts {
public:
    enum TAnswer { Yes, No, Cancel };

    virtual ~TPrompts() = default;
    // Yes/No/Cancel with a question icon, Yes the default; Esc or the close box give Cancel.
    virtual TAnswer AskYesNoCancel(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The application's error report: a message box with the error's text.
    virtual void ShowError(QWidget* owner, const QString& text) = 0;
    // A message box with one OK button and no icon.
    virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption) = 0;
    // Shows a file dialog; true with dialog.FileName set when a name was chosen.
    virtual bool Execute(QWidget* owner, TFileDialog& dialog) = 0;
    // Shows a dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int ExecDialog(QDialog& dialog) = 0;
    // A folder chosen in a folder dialog that starts at start; empty when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& title, const QString& start);
    // A warning with the buttons goOn and 取消 (the default, also Esc and the close box); true
    // for goOn. Here: AskYesNoCancel, Yes for goOn.
    virtual bool AskGoOn(QWidget* owner, const QString& text, const QString& goOn);
};

class TQtPrompts : public TPrompts {
public:
    // The boxes as they are shown (tests look at their buttons and captions).
    static void SetUpYesNoCancel(QMessageBox& box, const QString& text, const QString& caption);
    static void SetUpError(QMessageBox& box, const QString& text);
    // Returns the goOn button.
    static QAbstractButton* SetUpGoOn(QMessageBox& box, const QString& text, const QString& goOn);

    TAnswer AskYesNoCancel(QWidget* owner, const QString& text, const QString& caption) override;
    void ShowError(QWidget* owner, const QString& text) override;
    void ShowMessage(QWidget* owner, const QString& text, const QString& caption) override;
    bool Execute(QWidget* owner, TFileDialog& dialog) override;
    int ExecDialog(QDialog& dialog) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& start) override;
    bool AskGoOn(QWidget* owner, const QString& text, const QString& goOn) override;
};
