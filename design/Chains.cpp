// The chains of a design and their findings.
#include "design/Chains.h"

#include <QStringList>
#include <algorithm>

TGroupChain GroupChain(const TGroupBlock& group)
{
    TGroupChain chain;
    // held[p]: cells holding point number p; then, by a counting sort, where p's links start.
    std::array<int, kMaxCells + 2> held{};
    int total = 0;
    for (int k = 0; k < kMaxCells; ++k) {
        const int value = group.Cells[k];
        if (value != 0)
            chain.Empty = false;
        if (value >= 1 && value <= kMaxCells) {
            ++held[value];
            ++total;
        } else if (value > kMaxCells) {
            ++chain.AboveLimit;
        }
    }
    if (total == 0)
        return chain;
    int start = 0;
    for (int p = 1; p <= kMaxCells; ++p) {
        const int count = held[p];
        if (count > 0) {
            ++chain.Count;
            chain.Highest = p;
        }
        held[p] = start;
        start += count;
    }
    chain.Links.resize(total);
    for (int k = 0; k < kMaxCells; ++k) {
        const int value = group.Cells[k];
        if (value >= 1 && value <= kMaxCells)
            chain.Links[held[value]++] = TChainLink{value, k};
    }
    chain.FirstCell = chain.Links.front().Cell;
    chain.LastCell = chain.Links[held[chain.Highest - 1]].Cell;
    return chain;
}

namespace {

void AddGroupFindings(const TGroupChain& chain, const TGroupBlock& block, int group, int gridCells,
                      int firstEmpty, int length, std::vector<TChainFinding>& findings)
{
    if (chain.Empty)
        return;
    if (firstEmpty >= 0) {
        TChainFinding finding{TChainFindingKind::GroupAfterEmpty, group};
        finding.Point = chain.Links.empty() ? 0 : chain.Links.front().Point;
        finding.Value = firstEmpty;
        findings.push_back(std::move(finding));
    }

    // The links are in point order: gaps and repeats show between neighbours.
    const std::vector<TChainLink>& links = chain.Links;
    if (!links.empty()) {
        TChainFinding missing{TChainFindingKind::MissingPoints, group};
        int expected = 1;
        for (const TChainLink& link : links) {
            if (link.Point > expected)
                missing.Missing.push_back(TPointRange{expected, link.Point - 1});
            expected = link.Point + 1;
        }
        if (length >= expected && length <= kMaxCells)
            missing.Missing.push_back(TPointRange{expected, length});
        if (!missing.Missing.empty()) {
            missing.Point = missing.Missing.front().First;
            findings.push_back(std::move(missing));
        }
        for (size_t i = 0; i + 1 < links.size();) {
            size_t end = i + 1;
            while (end < links.size() && links[end].Point == links[i].Point)
                ++end;
            if (end - i > 1) {
                TChainFinding shared{TChainFindingKind::SharedPoint, group};
                shared.Point = links[i].Point;
                for (size_t j = i; j < end; ++j)
                    shared.Cells.push_back(links[j].Cell);
                findings.push_back(std::move(shared));
            }
            i = end;
        }
    }

    // Only cells beyond the grid, or any cell when some value is above the limit, can tell.
    for (int k = chain.AboveLimit > 0 ? 0 : gridCells; k < kMaxCells; ++k) {
        const int value = block.Cells[k];
        if (value > kMaxCells) {
            TChainFinding above{TChainFindingKind::ValueAboveLimit, group};
            above.Cell = k;
            above.Value = value;
            findings.push_back(std::move(above));
        }
        if (value != 0 && k >= gridCells) {
            TChainFinding outside{TChainFindingKind::CellOutsideGrid, group};
            outside.Point = value <= kMaxCells ? value : 0;
            outside.Cell = k;
            outside.Value = value;
            findings.push_back(std::move(outside));
        }
    }
}

} // namespace

TDesignChains DesignChains(const TDesignHeader& header, const TDesignGroups& groups,
                           const TChainLengths* lengths)
{
    TDesignChains chains;
    const long long cells = static_cast<long long>(std::max(header.Width, 0)) *
                            static_cast<long long>(std::max(header.Height, 0));
    const int gridCells = static_cast<int>(std::min<long long>(cells, kMaxCells));
    int firstEmpty = -1;
    for (int g = 0; g < kGroupCount; ++g) {
        chains.Groups[g] = GroupChain(groups[g]);
        const TGroupChain& chain = chains.Groups[g];
        AddGroupFindings(chain, groups[g], g, gridCells, firstEmpty,
                         lengths ? (*lengths)[size_t(g)] : 0, chains.Findings);
        if (chain.Empty && firstEmpty < 0)
            firstEmpty = g;
        if (firstEmpty < 0)
            chains.GroupCount = g + 1;
    }
    return chains;
}

QString RangesText(const std::vector<TPointRange>& ranges)
{
    QStringList parts;
    for (const TPointRange& range : ranges) {
        parts << (range.First == range.Last
                      ? QString::number(range.First)
                      : QStringLiteral("%1-%2").arg(range.First).arg(range.Last));
    }
    return parts.join(QStringLiteral(", "));
}

QString FindingText(const TChainFinding& finding, const TDesignHeader& header)
{
    const QString prefix = QStringLiteral("Group %1: ").arg(finding.Group + 1);
    switch (finding.Kind) {
    case TChainFindingKind::GroupAfterEmpty:
        return prefix + QStringLiteral("gets no output tables, as group %1 before it is empty")
                            .arg(finding.Value + 1);
    case TChainFindingKind::MissingPoints: {
        const bool one = finding.Missing.size() == 1 &&
                         finding.Missing.front().First == finding.Missing.front().Last;
        return prefix +
               (one ? QStringLiteral("missing point ") : QStringLiteral("missing points ")) +
               RangesText(finding.Missing);
    }
    case TChainFindingKind::SharedPoint: {
        QStringList cells;
        for (int cell : finding.Cells)
            cells << QString::number(cell);
        return prefix + QStringLiteral("point %1 held by cells %2")
                            .arg(finding.Point)
                            .arg(cells.join(QStringLiteral(", ")));
    }
    case TChainFindingKind::ValueAboveLimit:
        return prefix + QStringLiteral("cell %1 holds %2, above %3")
                            .arg(finding.Cell)
                            .arg(finding.Value)
                            .arg(kMaxCells);
    case TChainFindingKind::CellOutsideGrid:
        return prefix + QStringLiteral("cell %1 holds %2 but lies outside the %3 x %4 grid")
                            .arg(finding.Cell)
                            .arg(finding.Value)
                            .arg(header.Width)
                            .arg(header.Height);
    }
    return QString();
}
