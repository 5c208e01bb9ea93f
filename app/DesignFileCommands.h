// The design file commands on a document: the save prompt, reading a design file into the
// document, Save and Save As. Questions and errors go through the prompts, owned by owner.
#pragma once

#include "app/Prompts.h"

#include <QString>
#include <functional>

class QWidget;
class TDesignDocument;

// The Save As and the open dialog of design files (*.wzd).
void SetUpDesignDialogs(TFileDialog& save, TFileDialog& open);

class TDesignFileCommands {
public:
    // Saved, Cancelled (the Save As dialog was cancelled) or Failed (an error ended the command
    // and the one that asked for it).
    enum TSaveResult { Saved, Cancelled, Failed };
    // Absent: nothing exists under the name, which the design in memory then takes; Read: read
    // whole; Partial: part of it was read and is now an untitled, modified design; Refused:
    // nothing could be taken, the design is as it was.
    enum TReadResult { Absent, Read, Partial, Refused };

    // saveDialog: the Save As dialog's settings; its file name is the one chosen last.
    TDesignFileCommands(TDesignDocument& document, TPrompts& prompts, QWidget* owner,
                        TFileDialog& saveDialog);

    // Called after a Save As that saved and after a load that changed the design's name (the
    // window's caption follows the name).
    std::function<void()> NameChanged;
    // Called after a load took a new design, before the error of a part-way read is shown.
    std::function<void()> DesignTaken;

    // The save prompt: true when the asking command may go on. Yes counts as Cancel when its
    // save does not happen; failed tells a save that ended with an error apart from Cancel.
    bool ConfirmSave(bool* failed = nullptr);
    // error: why a file was refused or read only in part (not shown here). untitled: the file's
    // design becomes an untitled, modified design (an earlier version), never Absent.
    TReadResult ReadDesign(const QString& fileName, QString& error, bool untitled = false);
    // ReadDesign with its error shown; true when the file was read whole or does not exist.
    bool LoadDesign(const QString& fileName, bool untitled = false);
    // The design of the document's name (remembered from the last run), loaded like one the
    // user picks over an untitled, empty design: a file that cannot be read leaves the design
    // untitled, so that no Save writes over it. True when a design was read whole.
    bool LoadRemembered();
    // Saves under the design's name; false when it failed or was cancelled at the question
    // that a copy of the file it replaces cannot be kept.
    bool SaveDesign();
    TSaveResult SaveCommand();
    TSaveResult SaveAsCommand();

private:
    TSaveResult SaveOrAsk();

    TDesignDocument& FDocument;
    TPrompts& FPrompts;
    QWidget* FOwner;
    TFileDialog& FSaveDialog;
};
