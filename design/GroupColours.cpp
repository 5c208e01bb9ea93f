// The colours of the output groups.
#include "design/GroupColours.h"

#include <QColor>

namespace {

struct TGroupColour {
    QRgb Colour;
    const char* Name;
};

// Neighbouring groups far apart in hue or lightness; two groups sharing a hue differ in lightness.
constexpr TGroupColour kColours[kGroupCount] = {
    {0xFFFFFF00, "黄"},   {0xFF00FFFF, "青"},   {0xFFFF00FF, "品红"}, {0xFFFF8C00, "橙"},
    {0xFFA0FF20, "黄绿"}, {0xFFA060FF, "紫"},   {0xFF60C0FF, "天蓝"}, {0xFFFF80C0, "粉红"},
    {0xFF00E0A0, "翠绿"}, {0xFFD2B48C, "茶色"}, {0xFF40C0C0, "蓝绿"}, {0xFFB0B000, "橄榄"},
    {0xFFE0A0FF, "淡紫"}, {0xFF80FFD0, "碧绿"}, {0xFFFF9070, "鲑红"}, {0xFFC07020, "棕"},
};

constexpr int kPaperDarker = 165; // percent, as QColor::darker takes it
constexpr int kFaintPercent = 50; // of the full colour, over black

const TGroupColour& Entry(int g)
{
    return kColours[g & (kGroupCount - 1)];
}

} // namespace

QRgb GroupColour(int g)
{
    return Entry(g).Colour;
}

uint32_t CardGroupColour(int g)
{
    const QRgb c = GroupColour(g);
    return uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16;
}

QRgb PaperGroupColour(int g)
{
    return QColor::fromRgb(GroupColour(g)).darker(kPaperDarker).rgb();
}

QRgb FaintGroupColour(int g)
{
    const QRgb c = GroupColour(g);
    return qRgb(qRed(c) * kFaintPercent / 100, qGreen(c) * kFaintPercent / 100,
                qBlue(c) * kFaintPercent / 100);
}

QString GroupColourName(int g)
{
    return QString::fromUtf8(Entry(g).Name);
}

std::vector<int> GroupsWithPoints(const TDesignHeader& header, const TDesignGroups& groups)
{
    std::vector<int> result;
    if (!GridSizeValid(header.Width, header.Height))
        return result;
    const int cells = header.Width * header.Height;
    for (int g = 0; g < kGroupCount; ++g) {
        const uint16_t* values = groups[size_t(g)].Cells;
        for (int i = 0; i < cells; ++i) {
            if (values[i] != 0) {
                result.push_back(g);
                break;
            }
        }
    }
    return result;
}
