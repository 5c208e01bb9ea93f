// wzdtool camera: a camera wiring of a design against a card, as the window's camera dialog
// runs it, with the sure points applied as its 应用 does and a report of every point found.
#pragma once

#include <QString>
#include <QStringList>

// The help text of the command.
extern const char kCameraHelp[];

// args: the arguments after "camera". Prints to the standard output and error itself; returns
// 0 (OUT written), 2 (refused or failed: OUT not written) or 3 (a click is needed: the report
// names the candidate LEDs, OUT not written).
int RunCameraCommand(const QStringList& args);
