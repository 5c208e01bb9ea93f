// wzdtool light: points of a design's group lit on any controller, as the window's checks light
// them, and the stream ended cleanly.
#pragma once

#include <QString>
#include <QStringList>

// args: what follows "light". Returns the exit code; what to print goes to output, the reason of
// a failure to error.
int LightCommand(const QStringList& args, QString& output, QString& error);

extern const char kLightHelp[];
