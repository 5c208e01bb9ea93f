// The export and import dialog's choices as the user last made them, and the folders of the
// last export and import (Exchange* values of the tool's section).
#pragma once

#include <QString>

class FMyRegistry;

struct TExchangeChoices {
    QString ExportFormat = QStringLiteral("ledmap");
    QString ImportFormat = QStringLiteral("ledmap");
    bool AllGroups = true; // every group, or the current one
    QString Name;
    bool FilePerGroup = false;
    bool ModelPerGroup = false;
    int StartChannel = 1;
    int ChannelsPerNode = 3;
    int StartUniverse = 1;
    int ChannelsPerUniverse = 510;
    bool IntoDesign = false; // import into the current design's groups, or as a new design
    QString ExportFolder;
    QString ImportFolder;
};

TExchangeChoices LoadExchangeChoices(FMyRegistry& registry);
// An empty text, or the error of a refused write.
QString SaveExchangeChoices(FMyRegistry& registry, const TExchangeChoices& choices);
