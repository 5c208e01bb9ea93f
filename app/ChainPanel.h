// The chain panel beside the grid: for each non-empty group its count, highest point and
// findings; and the short summary of the findings in the status bar that opens it.
#pragma once

#include "design/Chains.h"

#include <QLabel>
#include <QWidget>

class QTimer;
class TPrompts;
class QTreeWidget;
class TDesignDocument;
class QTreeWidgetItem;

// The finding as the window states it.
QString ChainFindingText(const TChainFinding& finding, const TDesignHeader& header);
// "第3组: 120点, 最大点序 121"; with the chain's length given: ", 全链 122点" after it.
QString ChainGroupText(int group, const TGroupChain& chain, int length = 0);
// The status bar's summary, short enough for the room beside the four panels: "正常" or "3项";
// its tool tip says it in full.
QString ChainSummaryText(const TDesignChains& chains);
QString ChainSummaryHint(const TDesignChains& chains);

class TChainPanel : public QWidget {
    Q_OBJECT
public:
    explicit TChainPanel(QWidget* parent = nullptr);

    void ShowChains(const TDesignChains& chains, const TDesignHeader& header,
                    const TChainLengths& lengths = {});
    QTreeWidget* List();

signals:
    // A finding or a group was clicked: its group and the point to select (0: none).
    void PointChosen(int group, int point);
    // 本组点数... was chosen in a group's menu.
    void LengthAsked(int group);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ItemClicked(QTreeWidgetItem* item);

    QTreeWidget* FList = nullptr;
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
    // The number of points group's chain has (its LEDs), so that missing last points show; 0:
    // not given. Kept until another design is taken.
    void SetLength(int group, int length);
    const TChainLengths& Lengths() const { return FLengths; }
    // Where 本组点数... asks for the length.
    void SetPrompts(TPrompts* prompts) { FPrompts = prompts; }

private:
    void AskLength(int group);

    TDesignDocument& FDocument;
    TChainSummary& FSummary;
    TChainPanel& FPanel;
    QTimer* FTimer;
    TChainLengths FLengths{};
    TPrompts* FPrompts = nullptr;
};
