// The window's Chinese words for the texts that the shared code writes in English (the errors of
// design files and diagrams, and the system's causes): a translator that the program installs, so
// that the command-line tools, which install none, keep their English texts.
#pragma once

#include <QLocale>
#include <QTranslator>

class TChineseTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The program's texts in Chinese for as long as it lives: Qt's own (dialogs, buttons) and the
// table above, installed on the application; and its locale (the dates, sizes and numbers Qt
// formats for it) simplified Chinese.
class TProgramTexts {
public:
    TProgramTexts();
    ~TProgramTexts();
    TProgramTexts(const TProgramTexts&) = delete;
    TProgramTexts& operator=(const TProgramTexts&) = delete;

    bool QtTextsFound() const { return FQtFound; } // qt6-translations-l10n is installed

private:
    QTranslator FQt;
    TChineseTexts FOwn;
    bool FQtFound = false;
    QLocale FLocaleBefore;
};
