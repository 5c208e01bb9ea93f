// The chain panel and its status bar summary.
#include "app/ChainPanel.h"

#include "app/Prompts.h"
#include "design/DesignDocument.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// ShowChains stores two numbers on each row under these roles and ItemClicked reads them back, so
// the two roles must stay distinct.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kPointRole = Qt::UserRole + 1;

// "(3,2)" for a cell of the grid, as the status bar shows positions; "#20" beyond the grid.
QString CellText(int cell, const TDesignHeader& header)
{
    // On a grid 10 wide and 4 high, cell 23 gives "(3,2)", while cell 40 is the first beyond the
    // last row and gives "#40". The width test keeps zero out of the division and remainder below.
    const int cells = header.Width * header.Height;
    if (header.Width <= 0 || cell >= cells)
        return QStringLiteral("#%1").arg(cell);
    return QStringLiteral("(%1,%2)").arg(cell % header.Width).arg(cell / header.Width);
}

} // namespace

// Which fields of the finding count depends on its Kind: Value is a zero-based group for
// GroupAfterEmpty but a point number for the last two kinds. A kind without a case falls through
// to the empty string at the end.
QString ChainFindingText(const TChainFinding& finding, const TDesignHeader& header)
{
    switch (finding.Kind) {
    case TChainFindingKind::GroupAfterEmpty:
        return QStringLiteral("第%1组为空, 本组没有输出表").arg(finding.Value + 1);
    case TChainFindingKind::MissingPoints:
        return QStringLiteral("缺少点序 %1").arg(RangesText(finding.Missing));
    case TChainFindingKind::SharedPoint: {
        QStringList cells;
        for (int cell : finding.Cells)
            cells << CellText(cell, header);
        return QStringLiteral("点序 %1 重复: %2")
            .arg(finding.Point)
            .arg(cells.join(QLatin1Char(' ')));
    }
    case TChainFindingKind::ValueAboveLimit:
        return QStringLiteral("%1 的点序 %2 超过 %3")
            .arg(CellText(finding.Cell, header))
            .arg(finding.Value)
            .arg(kMaxCells);
    case TChainFindingKind::CellOutsideGrid:
        return QStringLiteral("%1 在网格之外, 点序 %2")
            .arg(CellText(finding.Cell, header))
            .arg(finding.Value);
    }
    return QString();
}

QString ChainGroupText(int group, const TGroupChain& chain, int length)
{
    const QString text = QStringLiteral("第%1组: %2点, 最大点序 %3")
                             .arg(group + 1)
                             .arg(chain.Count)
                             .arg(chain.Highest);
    return length > 0 ? text + QStringLiteral(", 全链 %1点").arg(length) : text;
}

QString ChainSummaryText(const TDesignChains& chains)
{
    if (chains.Findings.empty())
        return QStringLiteral("正常");
    // Beyond three digits the default window has no room for the count; the hint tells it.
    if (chains.Findings.size() > 999)
        return QStringLiteral("999+");
    // Reached for 1 to 999 findings; 1000 is the first count shown as 999+.
    return QStringLiteral("%1项").arg(chains.Findings.size());
}

// Gives the exact count at any size, so 1200 findings read 999+ in the label and 1200 here.
QString ChainSummaryHint(const TDesignChains& chains)
{
    if (chains.Findings.empty())
        return QStringLiteral("连线检查: 没有发现问题。点击打开连线检查。");
    return QStringLiteral("连线检查: 发现%1项问题。点击打开连线检查。").arg(chains.Findings.size());
}

TChainPanel::TChainPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChainPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedWidth(240);
}

// The list is made when it is first needed: the panel is hidden at most starts.
QTreeWidget* TChainPanel::List()
{
    if (FList)
        return FList;
    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("ChainList"));
    FList->setHeaderHidden(true);
    FList->setColumnCount(1);
    FList->setRootIsDecorated(false);
    FList->setIndentation(12);
    FList->setFocusPolicy(Qt::NoFocus); // the point-number box keeps the keyboard
    layout()->addWidget(FList);
    connect(FList, &QTreeWidget::itemClicked, this, &TChainPanel::ItemClicked);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QTreeWidgetItem* item = FList->itemAt(at);
        if (!item)
            return;
        const int group = item->data(0, kGroupRole).toInt();
        QMenu menu(this);
        QAction* length = menu.addAction(QStringLiteral("本组点数..."));
        if (menu.exec(FList->viewport()->mapToGlobal(at)) == length)
            emit LengthAsked(group);
    });
    return FList;
}

void TChainPanel::showEvent(QShowEvent* event)
{
    List();
    QWidget::showEvent(event);
}

void TChainPanel::ShowChains(const TDesignChains& chains, const TDesignHeader& header,
                             const TChainLengths& lengths)
{
    List();
    FList->setUpdatesEnabled(false);
    FList->clear();
    auto add = [](QTreeWidgetItem* item, int group, int point) {
        item->setData(0, kGroupRole, group);
        item->setData(0, kPointRole, point);
    };
    size_t next = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        const TGroupChain& chain = chains.Groups[g];
        if (chain.Empty)
            continue;
        auto* groupItem =
            new QTreeWidgetItem(FList, {ChainGroupText(g, chain, lengths[size_t(g)])});
        add(groupItem, g, chain.Links.empty() ? 0 : chain.Links.front().Point);
        QFont bold = groupItem->font(0);
        bold.setBold(true);
        groupItem->setFont(0, bold);
        while (next < chains.Findings.size() && chains.Findings[next].Group == g) {
            const TChainFinding& finding = chains.Findings[next++];
            auto* item = new QTreeWidgetItem(groupItem, {ChainFindingText(finding, header)});
            item->setForeground(0, QColor(0xC0, 0, 0));
            add(item, g, finding.Point);
        }
        groupItem->setExpanded(true);
    }
    FList->setUpdatesEnabled(true);
}

void TChainPanel::ItemClicked(QTreeWidgetItem* item)
{
    if (item)
        emit PointChosen(item->data(0, kGroupRole).toInt(), item->data(0, kPointRole).toInt());
}

TChainSummary::TChainSummary(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("ChainSummary"));
    setCursor(Qt::PointingHandCursor);
    // It takes the room the four panels leave and never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

// Qt keeps sending the mouse to the label where the button went down, even outside it, so the
// position test lets the user cancel a click by dragging away before releasing.
void TChainSummary::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

TChainWatch::TChainWatch(TDesignDocument& document, TChainSummary& summary, TChainPanel& panel,
                         QObject* parent)
    : QObject(parent), FDocument(document), FSummary(summary), FPanel(panel),
      FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &TChainWatch::Update);
    auto later = [this] { FTimer->start(); };
    connect(&document, &TDesignDocument::CellsChanged, this, later);
    connect(&document, &TDesignDocument::DesignReset, this, later);
    connect(&document, &TDesignDocument::HeaderChanged, this, later);
    // The lengths belong to the design they were given for.
    connect(&document, &TDesignDocument::DesignReset, this, [this] { FLengths.fill(0); });
    connect(&panel, &TChainPanel::LengthAsked, this, &TChainWatch::AskLength);
}

void TChainWatch::SetLength(int group, int length)
{
    if (group < 0 || group >= kGroupCount)
        return;
    FLengths[size_t(group)] = std::clamp(length, 0, kMaxCells);
    Update();
}

void TChainWatch::AskLength(int group)
{
    if (!FPrompts || group < 0 || group >= kGroupCount)
        return;
    QInputDialog dialog(FPanel.window());
    dialog.setObjectName(QStringLiteral("ChainLengthDialog"));
    dialog.setWindowTitle(QStringLiteral("本组点数"));
    dialog.setLabelText(QStringLiteral("第%1组这串上的LED数 (0 为不设定):").arg(group + 1));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(0, kMaxCells);
    dialog.setIntValue(FLengths[size_t(group)]);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (FPrompts->ExecDialog(dialog) == QDialog::Accepted)
        SetLength(group, dialog.intValue());
}

bool TChainWatch::TogglePanel()
{
    const bool shown = FPanel.isHidden();
    FPanel.setVisible(shown);
    if (shown)
        Update();
    return shown;
}

void TChainWatch::Update()
{
    FTimer->stop();
    const TDesignChains chains = DesignChains(FDocument.Header(), FDocument.Groups(), &FLengths);
    FSummary.setText(ChainSummaryText(chains));
    FSummary.setToolTip(ChainSummaryHint(chains));
    if (!FPanel.isHidden())
        FPanel.ShowChains(chains, FDocument.Header(), FLengths);
}
