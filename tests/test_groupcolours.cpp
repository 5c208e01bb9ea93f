// One set of group colours for the card, the grid view, its overlay and the paper diagram.
#include "design/GridView.h"
#include "design/GroupColours.h"
#include "design/WiringDiagram.h"
#include "design/WiringOverlay.h"
#include "link/PointIndication.h"
#include "link/WiringCheck.h"
#include "tests/DesignText.h"

#include <QColor>
#include <gtest/gtest.h>
#include <set>

namespace {

// Hue in degrees, saturation and value 0 to 255.
QColor Hsv(QRgb colour)
{
    return QColor::fromRgb(colour).toHsv();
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
        // Paper: the same hue, darker.
        const QColor view = Hsv(colour), onPaper = Hsv(PaperGroupColour(g));
        EXPECT_LE(std::abs(view.hsvHue() - onPaper.hsvHue()), 2) << g;
        EXPECT_LE(std::abs(view.hsvSaturation() - onPaper.hsvSaturation()), 3) << g;
        EXPECT_LT(onPaper.value(), view.value()) << g;
        EXPECT_LE(onPaper.value(), 160) << g; // readable on white paper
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
