// The window's font: 宋体 at 12 pixels, mapped to the Chinese fonts this machine has.
#pragma once

#include <QFont>

QFont WindowFont();
// Maps the Chinese font names the program asks for to fonts this machine has.
void InstallFontSubstitutions();
