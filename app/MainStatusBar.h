// The status bar: four sunken panels side by side and the chain summary after them, in one
// row (the status bar's own gaps would leave the summary too little room in the default window).
#pragma once

class QLabel;
class QStatusBar;
class QWidget;
class TChainSummary;

struct TMainStatusBar {
    QStatusBar* Status = nullptr;
    QLabel* Panels[4] = {};
    TChainSummary* Summary = nullptr;

    static TMainStatusBar Build(QWidget* parent);
};
