// The colours of the output groups.
#include "design/GroupColours.h"

#include <QColor>

namespace {

struct TGroupColour {
    QRgb Colour; // on the dark grid and on the card
    QRgb Paper;  // on white paper: the same colour, dark enough to read
    const char* Name;
};

// Every two groups differ clearly on the screen and on paper, and neighbouring groups also in the
// lightness of their paper colours, so that a grey print tells them apart.
constexpr TGroupColour kColours[kGroupCount] = {
    {0xFFD9A066, 0xFF5E330D, "棕"},   {0xFFFF4D6B, 0xFFD03848, "玫红"},
    {0xFFFFC34D, 0xFFC78A00, "金黄"}, {0xFF6B8CFF, 0xFF4453CE, "蓝"},
    {0xFFB8FF33, 0xFF75A425, "黄绿"}, {0xFFFF8C1A, 0xFFA5540B, "橙"},
    {0xFF1AE6A0, 0xFF10A76F, "翠绿"}, {0xFF33E633, 0xFF0E7413, "绿"},
    {0xFFFF9EC4, 0xFFF36197, "粉红"}, {0xFFFFE81A, 0xFF6E6009, "黄"},
    {0xFF4DA6C0, 0xFF6B9DB0, "海蓝"}, {0xFF33B5FF, 0xFF133F6A, "天蓝"},
    {0xFFB380FF, 0xFFB573FE, "紫"},   {0xFFE0B3FF, 0xFF6C2D95, "淡紫"},
    {0xFFFF40D9, 0xFFF359C9, "品红"}, {0xFF1AFFF0, 0xFF157772, "青"},
};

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
    return Entry(g).Paper;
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
