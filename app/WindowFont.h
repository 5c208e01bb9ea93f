// The window's font: 宋体 at 12 pixels, mapped to the Chinese fonts this machine has.
#pragma once

#include <QFont>
#include <QString>

// 宋体 where this machine has it, otherwise the first of its substitutes it has (宋体 when it
// has none). Needs the application object.
QString WindowFamily();
QFont WindowFont();
// Maps the Chinese font names the program asks for to fonts this machine has.
void InstallFontSubstitutions();
