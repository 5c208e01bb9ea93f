#include "app/GridArea.h"

#include "app/ChainPanel.h"
#include "app/ImageView.h"

#include <QBoxLayout>
#include <QFrame>
#include <QScrollArea>

TGridArea TGridArea::Build(QWidget& parent, QBoxLayout& layout)
{
    TGridArea area;
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout.addLayout(body, 1);
    area.ScrollBox = new QScrollArea(&parent);
    area.ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    area.ScrollBox->setWidgetResizable(false);
    area.ScrollBox->setFrameStyle(QFrame::NoFrame);
    // A click in the grid leaves the keyboard focus where it is (in the point-number box).
    area.ScrollBox->setFocusPolicy(Qt::NoFocus);
    body->addWidget(area.ScrollBox, 1);
    area.ChainPanel = new TChainPanel(&parent);
    area.ChainPanel->hide();
    body->addWidget(area.ChainPanel);

    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("ScrollCanvas"));
    area.Demo = new TImageView(canvas);
    area.Demo->setObjectName(QStringLiteral("Demo"));
    area.Demo->setGeometry(1, 4, 392, 345);
    area.ScrollBox->setWidget(canvas);
    canvas->resize(area.Demo->geometry().right() + 1, area.Demo->geometry().bottom() + 1);
    return area;
}
