// Imports: the checks of a wiring against the design it goes into, and its edits.
#include "exchange/ExchangeImport.h"

#include "design/DesignDocument.h"

#include <QUndoStack>

#include <algorithm>
#include <map>

namespace {

QString CellText(int column, int row)
{
    return ExchangeTr("column %1, row %2").arg(column).arg(row);
}

// The grid a new design gets: the file's where it fits a design, else the cells the points use,
// at least 4 x 4.
bool NewGrid(const TExchangeWiring& wiring, int& width, int& height)
{
    int columns = 0, rows = 0;
    for (const TExchangeChain& chain : wiring.Chains) {
        for (const TExchangePoint& p : chain.Points) {
            columns = std::max(columns, p.Column + 1);
            rows = std::max(rows, p.Row + 1);
        }
    }
    const auto fit = [](int& w, int& h) {
        w = std::max(w, kMinGridSide);
        h = std::max(h, kMinGridSide);
        return GridSizeValid(w, h);
    };
    width = std::max(wiring.Width, columns);
    height = std::max(wiring.Height, rows);
    if (fit(width, height))
        return true;
    width = columns;
    height = rows;
    return fit(width, height);
}

} // namespace

void PlanImport(const TExchangeWiring& wiring, const TDesignHeader* into, int group,
                TImportPlan& plan, TExchangeFindings& findings)
{
    plan = TImportPlan{};
    // The groups the chains go into.
    std::vector<std::pair<int, const TExchangeChain*>> chains;
    if (wiring.Chains.size() == 1 && wiring.Chains[0].Group < 0) {
        chains.push_back({group >= 0 ? group : 0, &wiring.Chains[0]});
    } else {
        for (size_t i = 0; i < wiring.Chains.size(); ++i) {
            const int g = wiring.Chains[i].Group >= 0 ? wiring.Chains[i].Group : int(i);
            if (g >= kGroupCount) {
                findings.Problem(ExchangeTr("it holds %1 chains, and a design has 16 groups")
                                     .arg(wiring.Chains.size()));
                return;
            }
            if (group < 0 || g == group)
                chains.push_back({g, &wiring.Chains[i]});
        }
        if (group >= 0 && chains.empty()) {
            findings.Problem(ExchangeTr("it holds no group %1").arg(group + 1));
            return;
        }
    }
    std::sort(chains.begin(), chains.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < chains.size(); ++i) {
        if (chains[i].first == chains[i - 1].first) {
            findings.Problem(ExchangeTr("it gives group %1 twice").arg(chains[i].first + 1));
            return;
        }
    }

    int width = 0, height = 0;
    if (into) {
        width = into->Width;
        height = into->Height;
    } else if (!NewGrid(wiring, width, height)) {
        findings.Problem(ExchangeTr("its points reach beyond the %1 cells of a design (%2 to %3 "
                                    "columns and rows)")
                             .arg(kMaxCells)
                             .arg(kMinGridSide)
                             .arg(kMaxGridSide));
        return;
    }
    int points = 0;
    for (const auto& [g, chain] : chains) {
        TImportGroup imported{g, {}};
        std::map<int, int> cellOfPoint; // point -> cell
        std::map<int, int> pointOfCell;
        for (const TExchangePoint& p : chain->Points) {
            if (p.Point < 1 || p.Point > kMaxCells) {
                findings.Problem(ExchangeTr("point %1 of group %2 (at %3) is beyond the %4 points "
                                            "of a chain")
                                     .arg(p.Point)
                                     .arg(g + 1)
                                     .arg(CellText(p.Column, p.Row))
                                     .arg(kMaxCells));
                continue;
            }
            if (p.Column < 0 || p.Row < 0 || p.Column >= width || p.Row >= height) {
                findings.Problem(ExchangeTr("point %1 of group %2 lies at %3, outside the %4 x %5 "
                                            "grid")
                                     .arg(p.Point)
                                     .arg(g + 1)
                                     .arg(CellText(p.Column, p.Row))
                                     .arg(width)
                                     .arg(height));
                continue;
            }
            const int cell = p.Column + p.Row * width;
            const auto point = cellOfPoint.find(p.Point);
            if (point != cellOfPoint.end()) {
                findings.Problem(ExchangeTr("point %1 of group %2 is given twice, at %3 and %4")
                                     .arg(p.Point)
                                     .arg(g + 1)
                                     .arg(CellText(point->second % width, point->second / width),
                                          CellText(p.Column, p.Row)));
                continue;
            }
            const auto taken = pointOfCell.find(cell);
            if (taken != pointOfCell.end()) {
                findings.Problem(ExchangeTr("the cell at %1 holds points %2 and %3 of group %4")
                                     .arg(CellText(p.Column, p.Row))
                                     .arg(taken->second)
                                     .arg(p.Point)
                                     .arg(g + 1));
                continue;
            }
            cellOfPoint[p.Point] = cell;
            pointOfCell[cell] = p.Point;
            imported.Cells.emplace_back(cell, p.Point);
        }
        points += int(imported.Cells.size());
        plan.Groups.push_back(std::move(imported));
    }
    if (findings.Ok() && points == 0)
        findings.Problem(ExchangeTr("it places no point"));
    plan.Points = points;
    plan.Header.Width = width;
    plan.Header.Height = height;
}

void NewDesignOf(const TImportPlan& plan, TDesignHeader& header, TDesignGroups& groups)
{
    header.Width = plan.Header.Width;
    header.Height = plan.Header.Height;
    header.Space = 0;
    header.P08P16 = 0;
    ClearDesign(groups);
    ApplyImport(plan, groups, header);
}

void ApplyImport(const TImportPlan& plan, TDesignGroups& groups, const TDesignHeader& header)
{
    const int cells = header.Width * header.Height;
    for (const TImportGroup& imported : plan.Groups) {
        TGroupBlock& group = groups[imported.Group];
        std::fill(group.Cells, group.Cells + cells, uint16_t(0));
        for (const auto& [cell, point] : imported.Cells)
            group.Cells[cell] = uint16_t(point);
    }
}

bool ImportIntoDocument(TDesignDocument& document, const TImportPlan& plan, int currentPoint)
{
    const int cells = document.Header().Width * document.Header().Height;
    // The edits of each group whose cells change; nothing is pushed when none does.
    std::vector<std::pair<int, std::vector<std::pair<int, int>>>> edits;
    for (const TImportGroup& imported : plan.Groups) {
        std::vector<int> values(size_t(cells), 0);
        for (const auto& [cell, point] : imported.Cells)
            values[size_t(cell)] = point;
        const TGroupBlock& group = document.Group(imported.Group);
        std::vector<std::pair<int, int>> changed;
        for (int k = 0; k < cells; ++k) {
            if (group.Cells[k] != values[size_t(k)])
                changed.emplace_back(k, values[size_t(k)]);
        }
        if (!changed.empty())
            edits.emplace_back(imported.Group, std::move(changed));
    }
    if (edits.empty())
        return false;
    const QString text = QStringLiteral("导入连线");
    document.EndGesture();
    QUndoStack* stack = document.UndoStack();
    stack->beginMacro(text);
    for (const auto& [group, values] : edits)
        document.EditCells(group, TCellField::Cells, values, currentPoint, currentPoint, text);
    stack->endMacro();
    return true;
}
