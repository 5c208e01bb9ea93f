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
    // Whether the chain panel is shown (ChainPanel of the tool's section, 1 = shown; default
    // hidden). The value is written only when the user toggles the panel.
    bool LoadChainPanelShown();
    QString SaveChainPanelShown(bool shown);

private:
    std::unique_ptr<QSettings> FSettings; // the open section, between OpenSection and CloseSection
    QString FWriteError;
    QString FSectionRefused; // the open section's file when it is not a regular file: every read
                             // gives its default, every write fails
};
