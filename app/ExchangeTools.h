// 文件 › 导出为... and 导入...: the wiring to and from other programs' files, through the formats
// of exchange/. Works on the session and the prompts; the window places the two items and says
// what a new design replacing the present one needs (the save prompt, the caption).
#pragma once

#include "app/Prompts.h"

#include <QObject>

#include <functional>

class QAction;
class QWidget;
class TWiringSession;

class TExchangeTools : public QObject {
    Q_OBJECT
public:
    TExchangeTools(TWiringSession& session, TPrompts& prompts, QWidget* window,
                   QObject* parent = nullptr);

    QAction* MenuExport = nullptr; // 导出为...
    QAction* MenuImport = nullptr; // 导入...
    TFileDialog DlgExport;
    TFileDialog DlgImport;

    // The save prompt before an import as a new design: true when it may go on.
    std::function<bool()> ConfirmSave;
    // After an import took a new design.
    std::function<void()> DesignReplaced;

public slots:
    void MenuExportClick();
    void MenuImportClick();

private:
    void Remember(const struct TExchangeChoices& choices);

    TWiringSession& FSession;
    TPrompts& FPrompts;
    QWidget* FWindow;
};
