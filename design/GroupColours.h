// The colours of the 16 output groups: one set of hues, in one order, for the card when every
// group is lit in its own colour, for the grid view and its overlay, and (darker, for white
// paper) for the wiring diagram.
#pragma once

#include "design/DesignModel.h"

#include <QRgb>
#include <QString>
#include <vector>

// Colour of group g (0 to 15) on the screen: the card's LEDs, the grid view and the overlay.
// None is white, red, black or a pure blue, so that none is taken for a disc of the view or
// for the lit point.
QRgb GroupColour(int g);
// The same colour as a Windows colour value for the card: red in the low byte.
uint32_t CardGroupColour(int g);
// Group g's colour on white paper: the same colour, dark enough to read on white.
QRgb PaperGroupColour(int g);
// A faint version of GroupColour for cells drawn under the current group.
QRgb FaintGroupColour(int g);
// The colour's name as the window shows it ("黄", "青"...).
QString GroupColourName(int g);

// The groups (0 to 15, ascending) that hold at least one point in the grid: the ones a legend
// lists when the groups are drawn together.
std::vector<int> GroupsWithPoints(const TDesignHeader& header, const TDesignGroups& groups);
