// The camera wiring dialog's choices, kept in the tool's section: the source and its address,
// the groups and the most points of a chain, as the technician left them.
#pragma once

#include <QString>

class FMyRegistry;

struct TCameraDialogSettings {
    QString Source; // the kind last chosen: "virtual", "device", "url", "folder"; empty: none
    QString Url;
    QString Folder;
    QString Groups = QStringLiteral("current"); // "current", "all", or "chosen" ...
    unsigned Chosen = 0;                        // ... these groups (bit g: group g + 1)
    int MaxPoints = 2048;
};

TCameraDialogSettings LoadCameraDialogSettings(FMyRegistry& registry);
// An empty text or the error naming the value refused.
QString SaveCameraDialogSettings(FMyRegistry& registry, const TCameraDialogSettings& settings);
