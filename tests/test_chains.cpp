// Chains in point order and their findings, on small designs written as text.
#include "design/Chains.h"
#include "tests/DesignText.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The chains and findings as printed lines: one line per non-empty group
// ("group 1: 3 points, highest 4, cells 0..5"), then every finding as wzdtool prints it.
QString Report(const TTextDesign& design)
{
    const TDesignChains chains = DesignChains(design.Header, *design.Groups);
    QStringList lines;
    for (int g = 0; g < kGroupCount; ++g) {
        const TGroupChain& chain = chains.Groups[g];
        if (!chain.Empty) {
            lines << QStringLiteral("group %1: %2 points, highest %3, cells %4..%5")
                         .arg(g + 1)
                         .arg(chain.Count)
                         .arg(chain.Highest)
                         .arg(chain.FirstCell)
                         .arg(chain.LastCell);
        }
    }
    lines << QStringLiteral("tables for %1 groups").arg(chains.GroupCount);
    for (const TChainFinding& finding : chains.Findings)
        lines << FindingText(finding, design.Header);
    return lines.join(QLatin1Char('\n'));
}

struct TCase {
    const char* Name;
    const char* Design;
    const char* Expected;
};

const TCase kCases[] = {
    {"empty design", "4x4", "tables for 0 groups"},
    {"one sound chain",
     "4x3\n"
     "group 1\n"
     "1 2 3 .\n"
     ". . 4 .\n"
     ". . . .\n",
     "group 1: 4 points, highest 4, cells 0..6\n"
     "tables for 1 groups"},
    {"chain starting above 1 and with a gap",
     "4x2\n"
     "3 . 6 .\n"
     ". . . 4\n",
     "group 1: 3 points, highest 6, cells 0..2\n"
     "tables for 1 groups\n"
     "Group 1: missing points 1-2, 5"},
    {"one missing point",
     "4x1\n"
     "1 3 . .\n",
     "group 1: 2 points, highest 3, cells 0..1\n"
     "tables for 1 groups\n"
     "Group 1: missing point 2"},
    {"number held by two and by three cells; first and last take the lower cell",
     "4x2\n"
     ". 2 1 2\n"
     "3 3 3 1\n",
     "group 1: 3 points, highest 3, cells 2..4\n"
     "tables for 1 groups\n"
     "Group 1: point 1 held by cells 2, 7\n"
     "Group 1: point 2 held by cells 1, 3\n"
     "Group 1: point 3 held by cells 4, 5, 6"},
    {"group after an empty group, and the next empty one",
     "4x1\n"
     "group 1\n"
     "1 2 . .\n"
     "group 3\n"
     "1 . . .\n"
     "group 5\n"
     ". . . 2\n",
     "group 1: 2 points, highest 2, cells 0..1\n"
     "group 3: 1 points, highest 1, cells 0..0\n"
     "group 5: 1 points, highest 2, cells 3..3\n"
     "tables for 1 groups\n"
     "Group 3: gets no output tables, as group 2 before it is empty\n"
     "Group 5: gets no output tables, as group 2 before it is empty\n"
     "Group 5: missing point 1"},
    {"a group holding only values above 2048 counts as not empty",
     "4x1\n"
     "group 1\n"
     "cell 2 = 3000\n"
     "group 2\n"
     "1 . . .\n",
     "group 1: 0 points, highest 0, cells -1..-1\n"
     "group 2: 1 points, highest 1, cells 0..0\n"
     "tables for 2 groups\n"
     "Group 1: cell 2 holds 3000, above 2048"},
    {"cells beyond the grid belong to the chain and are reported, by cell",
     "4x4\n"
     "1 4 5 5\n"
     "3000 . . .\n"
     "cell 20 = 6\n"
     "cell 2047 = 65535\n"
     "group 2\n"
     "3 1 . .\n",
     "group 1: 4 points, highest 6, cells 0..20\n"
     "group 2: 2 points, highest 3, cells 1..0\n"
     "tables for 2 groups\n"
     "Group 1: missing points 2-3\n"
     "Group 1: point 5 held by cells 2, 3\n"
     "Group 1: cell 4 holds 3000, above 2048\n"
     "Group 1: cell 20 holds 6 but lies outside the 4 x 4 grid\n"
     "Group 1: cell 2047 holds 65535, above 2048\n"
     "Group 1: cell 2047 holds 65535 but lies outside the 4 x 4 grid\n"
     "Group 2: missing point 2"},
    {"point 2048 at the last cell of a full grid",
     "4x4\n"
     "cell 15 = 2048\n"
     "cell 0 = 1\n",
     "group 1: 2 points, highest 2048, cells 0..15\n"
     "tables for 1 groups\n"
     "Group 1: missing points 2-2047"},
};

} // namespace

TEST(Chains, FindingsOfSmallDesigns)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(QString::fromUtf8(c.Expected).toStdString(),
                  Report(DesignFromText(c.Design)).toStdString());
    }
}

TEST(Chains, LinksFollowPointOrderThenCellOrder)
{
    const TTextDesign design = DesignFromText("5x2\n"
                                              "4 . 2 9 1\n"
                                              "2 . . 3000 3\n");
    const TGroupChain chain = GroupChain((*design.Groups)[0]);
    QStringList links;
    for (const TChainLink& link : chain.Links)
        links << QStringLiteral("%1@%2").arg(link.Point).arg(link.Cell);
    EXPECT_EQ("1@4 2@2 2@5 3@9 4@0 9@3", links.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(5, chain.Count);
    EXPECT_EQ(9, chain.Highest);
}

TEST(Chains, FindingsSelectAPointOfTheirGroup)
{
    const TTextDesign design = DesignFromText("4x4\n"
                                              "group 1\n"
                                              "3 . . 3\n"
                                              "cell 30 = 7\n"
                                              "cell 31 = 5000\n"
                                              "group 3\n"
                                              ". 2 . 4\n");
    QStringList selected;
    for (const TChainFinding& f : DesignChains(design.Header, *design.Groups).Findings)
        selected << QStringLiteral("%1/%2").arg(f.Group + 1).arg(f.Point);
    // missing 1, shared 3, cell 30 holds 7, cell 31 above the limit (twice: also outside),
    // group 3 after the empty group 2 (its lowest point), its missing 1.
    EXPECT_EQ("1/1 1/3 1/7 1/0 1/0 3/2 3/1", selected.join(QLatin1Char(' ')).toStdString());
}

// With the chain's length known, the points past the highest one are missing too: the last point
// of a chain of 8 whose 8 is unplaced, or a tail of them; a length at or below the highest adds
// nothing.
TEST(Chains, AKnownLengthShowsMissingLastPoints)
{
    const TTextDesign design = DesignFromText("4x2\n"
                                              "group 1\n1 2 3 4\n5 6 7 .\n"
                                              "group 2\n1 . 3 .\n. . . .\n");
    const struct {
        int Length1, Length2;
        const char* Findings;
    } cases[] = {
        {0, 0, "Group 2: missing point 2"},
        {8, 0, "Group 1: missing point 8\nGroup 2: missing point 2"},
        {7, 0, "Group 2: missing point 2"},
        {3, 6, "Group 2: missing points 2, 4-6"},
        {2048, 0, "Group 1: missing points 8-2048\nGroup 2: missing point 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length1);
        TChainLengths lengths{};
        lengths[0] = c.Length1;
        lengths[1] = c.Length2;
        const TDesignChains chains = DesignChains(design.Header, *design.Groups, &lengths);
        QStringList lines;
        for (const TChainFinding& finding : chains.Findings)
            lines << FindingText(finding, design.Header);
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.Findings);
        if (c.Length1 == 8) {
            ASSERT_FALSE(chains.Findings.empty());
            EXPECT_EQ(chains.Findings.front().Point, 8) << "selecting the finding selects point 8";
        }
    }
}
