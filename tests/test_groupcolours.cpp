// One set of group colours for the card, the grid view, its overlay and the paper diagram.
#include "design/GridView.h"
#include "design/GroupColours.h"
#include "design/WiringDiagram.h"
#include "design/WiringOverlay.h"
#include "link/PointIndication.h"
#include "link/WiringCheck.h"
#include "tests/DesignText.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// Hue in degrees, saturation and value 0 to 255.
QColor Hsv(QRgb colour)
{
    return QColor::fromRgb(colour).toHsv();
}

// CIE L*a*b* of an sRGB colour (D65): how far apart two colours look.
struct TLab {
    double L, A, B;
};

TLab Lab(QRgb colour)
{
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(qRed(colour)), g = linear(qGreen(colour)), b = linear(qBlue(colour));
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Distance(const TLab& p, const TLab& q)
{
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.A - q.A) * (p.A - q.A) +
                     (p.B - q.B) * (p.B - q.B));
}

} // namespace

TEST(GroupColours, OneSetOfHuesInOneOrder)
{
    std::set<QRgb> screen, paper, faint;
    std::set<QString> names;
    for (int g = 0; g < kGroupCount; ++g) {
        const QRgb colour = GroupColour(g) | 0xFF000000;
        // The card takes the same colour with red in the low byte, as every group is lit.
        EXPECT_EQ(CardGroupColour(g),
                  uint32_t(qRed(colour) | qGreen(colour) << 8 | qBlue(colour) << 16))
            << g;
        EXPECT_EQ(kGroupColours[size_t(g)], CardGroupColour(g)) << g;
        EXPECT_EQ(ViewChainColour(g), GroupColour(g)) << g;
        EXPECT_EQ(PaperChainColour(g), PaperGroupColour(g)) << g;
        // Paper: a colour of the same family, dark enough on white.
        const QColor view = Hsv(colour), onPaper = Hsv(PaperGroupColour(g));
        const int hues = std::abs(view.hsvHue() - onPaper.hsvHue());
        EXPECT_LE(std::min(hues, 360 - hues), 20) << g;
        EXPECT_LE(Lab(PaperGroupColour(g)).L, 65) << g;
        // Never a colour of the view's discs, the marks, the lit point, or a level's blue.
        for (QRgb other :
             {kOtherPointDisc, kCurrentPointDisc, kChainStartMark, kChainEndMark, kViewBackground})
            EXPECT_NE(colour, other) << g;
        for (QRgb c : {colour, FaintGroupColour(g)})
            EXPECT_TRUE(qRed(c) != 0 || qGreen(c) != 0) << g;
        EXPECT_NE(CardGroupColour(g), kIndicationColour) << g;
        screen.insert(colour);
        paper.insert(PaperGroupColour(g));
        faint.insert(FaintGroupColour(g));
        names.insert(GroupColourName(g));
        EXPECT_FALSE(GroupColourName(g).isEmpty());
    }
    EXPECT_EQ(screen.size(), size_t(kGroupCount));
    EXPECT_EQ(paper.size(), size_t(kGroupCount));
    EXPECT_EQ(faint.size(), size_t(kGroupCount));
    EXPECT_EQ(names.size(), size_t(kGroupCount));
}

// Any two groups look apart on the dark grid and on paper; neighbouring groups also differ in
// the lightness of their paper colours, which is all a grey print keeps.
TEST(GroupColours, GroupsDifferOnTheScreenOnPaperAndInAGreyPrint)
{
    for (int g = 0; g < kGroupCount; ++g) {
        for (int h = g + 1; h < kGroupCount; ++h) {
            EXPECT_GE(Distance(Lab(GroupColour(g)), Lab(GroupColour(h))), 20) << g << " " << h;
            EXPECT_GE(Distance(Lab(PaperGroupColour(g)), Lab(PaperGroupColour(h))), 20)
                << g << " " << h;
        }
        if (g + 1 < kGroupCount) {
            EXPECT_GE(std::abs(Lab(PaperGroupColour(g)).L - Lab(PaperGroupColour(g + 1)).L), 12)
                << g;
        }
        // Far from the view's red and white discs.
        for (QRgb disc : {kOtherPointDisc, kCurrentPointDisc})
            EXPECT_GE(Distance(Lab(GroupColour(g)), Lab(disc)), 30) << g;
    }
}

TEST(GroupColours, TheViewTheOverlayAndTheCardShowEachGroupInItsColour)
{
    // Groups 1, 2 and 5; group 1 current.
    const TTextDesign d = DesignFromText("6x4\n"
                                         "group 1\n1 2 . . . .\n"
                                         "group 2\n. . . . . .\n1 2 3 . . .\n"
                                         "group 5\n. . . . . .\n. . . . . .\n. . . 1 2 .\n");
    const int step = 12;
    const auto faint = FaintGroupCells(d.Header, *d.Groups, 0);
    TGridLook look;
    look.Faint = faint.data();
    QImage image;
    DrawGridBackground(image, d.Header.Width, d.Header.Height, step);
    DrawGridCells(image, (*d.Groups)[0], d.Header, step, 1, look);
    auto centre = [&](int c, int r) {
        return image.pixel(c * step + step / 2, r * step + step / 2);
    };
    EXPECT_EQ(centre(1, 1), FaintGroupColour(1));
    EXPECT_EQ(centre(3, 2), FaintGroupColour(4));
    EXPECT_EQ(GroupsWithPoints(d.Header, *d.Groups), (std::vector<int>{0, 1, 4}));

    // The overlay of every group: a segment of each in its colour, between its cells.
    QImage overlay = image.copy();
    DrawWiringOverlay(overlay, d.Header, *d.Groups, step, TWiringScope::AllGroups, 0);
    EXPECT_EQ(overlay.pixel(step, 0 * step + step / 2) | 0xFF000000, GroupColour(0));
    EXPECT_EQ(overlay.pixel(step, 1 * step + step / 2) | 0xFF000000, GroupColour(1));
    EXPECT_EQ(overlay.pixel(4 * step, 2 * step + step / 2) | 0xFF000000, GroupColour(4));

    // The card: every group lit in its colour.
    std::array<TChain, kGroupCount> chains;
    chains[1] = {1, 2, 3};
    chains[4] = {1};
    std::set<uint32_t> lit;
    for (const TCardCall& call : AllGroupsCalls(chains, 0)) {
        if (call.Kind == TCardCall::SetPixel)
            lit.insert(call.Colour);
    }
    EXPECT_EQ(lit, (std::set<uint32_t>{CardGroupColour(1), CardGroupColour(4)}));
}
