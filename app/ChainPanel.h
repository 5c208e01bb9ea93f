// The chain panel beside the grid: for each non-empty group its count, highest point and
// findings; and the short summary of the findings in the status bar that opens it.
#pragma once

#include "design/Chains.h"

#include <QLabel>
#include <QWidget>

class QTimer;
class QTreeWidget;
class TDesignDocument;
class QTreeWidgetItem;

// The finding as the window states it.
QString ChainFindingText(const TChainFinding& finding, const TDesignHeader& header);
// "第3组: 120点, 最大点序 121".
QString ChainGroupText(int group, const TGroupChain& chain);
// The status bar's summary, short enough for the room beside the four panels: "正常" or "3项";
// its tool tip says it in full.
QString ChainSummaryText(const TDesignChains& chains);
QString ChainSummaryHint(const TDesignChains& chains);

class TChainPanel : public QWidget {
    Q_OBJECT
public:
    explicit TChainPanel(QWidget* parent = nullptr);

    void ShowChains(const TDesignChains& chains, const TDesignHeader& header);
    QTreeWidget* List() const { return FList; }

signals:
    // A finding or a group was clicked: its group and the point to select (0: none).
    void PointChosen(int group, int point);

private:
    void ItemClicked(QTreeWidgetItem* item);

    QTreeWidget* FList;
};

// A status bar label that reports a click.
class TChainSummary : public QLabel {
    Q_OBJECT
public:
    explicit TChainSummary(QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Keeps the status bar's summary, and the panel while it is shown, up to date with the document:
// once per burst of changes.
class TChainWatch : public QObject {
    Q_OBJECT
public:
    TChainWatch(TDesignDocument& document, TChainSummary& summary, TChainPanel& panel,
                QObject* parent = nullptr);

    // Brings the summary and the panel up to date now.
    void Update();
    // Shows the panel (brought up to date) when it is hidden, else hides it; true when shown.
    bool TogglePanel();

private:
    TDesignDocument& FDocument;
    TChainSummary& FSummary;
    TChainPanel& FPanel;
    QTimer* FTimer;
};
