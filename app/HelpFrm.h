// The help window: shows the user guide Help.rtf from the program's folder (or, installed, from
// the shared data folder beside it), read-only.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;
class TPrompts;

// Help.rtf beside the program, else <prefix>/share/tessaline/Help.rtf of an installed program.
QString InstalledHelpFile();

class TFormHelp : public QDialog {
    Q_OBJECT
public:
    // folder: where Help.rtf lies; empty means the installed one (InstalledHelpFile).
    TFormHelp(QWidget* owner, TPrompts& prompts, const QString& folder = QString());

    QTextBrowser* RichEdit1;

    // Loads Help.rtf afresh: as rich text, as plain text when it is not RTF, nothing when
    // there is no file. A read error goes to the error report; the window opens all the same.
    void FormCreate();

private:
    TPrompts& FPrompts;
    QString FFolder;
};
