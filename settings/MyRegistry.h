// The settings store: the tool's own settings (section Tessaline) and the LED player's link
// settings (section Halvora, only read), kept by QSettings in its native format under the
// organisation Vexmoor. Every value is stored as a string.
#pragma once

#include "design/DesignModel.h"
#include "link/CommSettings.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QSettings;

// The wiring diagram dialog's choices as the user last made them, and the folder of the last
// export.
struct TDiagramChoices {
    bool AllGroups = false; // every group, or the current one
    bool Rear = false;
    bool A3 = false;
    bool Png = false;
    QString Folder;
};

// The picture shown under the grid view for one design.
struct TViewPictureSettings {
    QString File;     // the picture's file; empty: none
    int Opacity = 60; // percent, 0 to 100
    bool Shown = true;
};

// The lenient conversion of a number's text (see the .cpp for the rules).
int32_t StrToIntLenient(const QByteArray& text);
// inet_addr of text with every blank removed: the address in network byte order, or INADDR_NONE.
uint32_t AddressOf(const QByteArray& text);

constexpr const char* kDefaultNetAccessText = "WIRINGLINK";

class FMyRegistry {
public:
    FMyRegistry();
    ~FMyRegistry();

    void OpenSection(const QString& section);
    void CloseSection();
    int32_t ReadInt(const QString& name, int32_t defaultValue);
    QString ReadStr(const QString& name, const QString& defaultValue);
    void WriteInt(const QString& name, int32_t value);
    void WriteStr(const QString& name, const QString& value);
    // The first write of the open section that was refused, naming the value; empty when none.
    // A refused write stops the section's later writes.
    QString WriteError() const;

    // Width, Height, Space, P08P16, Step, WndWidth, WndHeight into header, WrkFile into
    // fileName; grid size and magnification outside the limits take their defaults.
    void LoadSettings(QString& fileName, TDesignHeader& header);
    // Both return an empty text on success, otherwise an error that names the value.
    QString SaveGridSettings(const TDesignHeader& header);
    QString SaveWindowSettings(int width, int height, int step, const QString& fileName);
    void LoadCommSettings(TCommSettings& comm);
    // NetAccessText of the tool's section, default WIRINGLINK.
    QByteArray LoadNetAccessText();
    // The practice card's simulated camera (VirtualCameraUrl of the tool's section; empty when
    // none).
    QString LoadVirtualCameraUrl();
    // Whether the chain panel is shown (ChainPanel of the tool's section, 1 = shown; default
    // hidden). The value is written only when the user toggles the panel.
    bool LoadChainPanelShown();
    QString SaveChainPanelShown(bool shown);
    // The grid view's own zoom when it lies beyond the stored magnification (ViewStep of the
    // tool's section; 0 when none). SaveViewStep writes 0 only over a value stored before, so
    // that a view that was never zoomed beyond leaves the settings as they were.
    int32_t LoadViewStep();
    QString SaveViewStep(int32_t step);
    // The picture under the grid of the design file design (its full name), kept in a group of
    // the tool's section; false (and picture untouched) when none is stored or design is empty.
    bool LoadViewPicture(const QString& design, TViewPictureSettings& picture);
    QString SaveViewPicture(const QString& design, const TViewPictureSettings& picture);
    // The diagram dialog's choices (Diagram* of the tool's section); the defaults until the
    // first diagram is made.
    TDiagramChoices LoadDiagramChoices();
    QString SaveDiagramChoices(const TDiagramChoices& choices);

private:
    std::unique_ptr<QSettings> FSettings; // the open section, between OpenSection and CloseSection
    QString FWriteError;
    QString FSectionRefused; // the open section's file when it is not a regular file: every read
                             // gives its default, every write fails
};
