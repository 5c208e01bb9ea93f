#include "app/MainStatusBar.h"

#include "app/ChainPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>

namespace {

constexpr int kPanelWidth = 96;
constexpr int kGap = 2;

} // namespace

TMainStatusBar TMainStatusBar::Build(QWidget* parent)
{
    TMainStatusBar bar;
    bar.Status = new QStatusBar(parent);
    bar.Status->setObjectName(QStringLiteral("Status"));
    bar.Status->setSizeGripEnabled(false);
    bar.Status->setFixedHeight(19);
    auto* panels = new QWidget(bar.Status);
    panels->setObjectName(QStringLiteral("StatusPanels"));
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(panels);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidth);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        row->addWidget(panel);
        bar.Panels[i] = panel;
    }
    bar.Summary = new TChainSummary(panels);
    bar.Summary->setContentsMargins(kGap, 0, 0, 0);
    row->addWidget(bar.Summary, 1);
    bar.Status->addWidget(panels, 1);
    return bar;
}
