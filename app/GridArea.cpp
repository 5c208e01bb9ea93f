#include "app/GridArea.h"

#include "app/ImageView.h"

#include <QFrame>
#include <QScrollArea>

TGridArea TGridArea::Build(QWidget& parent)
{
    TGridArea area;
    area.ScrollBox = new QScrollArea(&parent);
    area.ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    area.ScrollBox->setWidgetResizable(false);
    area.ScrollBox->setFrameStyle(QFrame::NoFrame);
    // A click in the grid leaves the keyboard focus where it is (in the point-number box).
    area.ScrollBox->setFocusPolicy(Qt::NoFocus);

    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("ScrollCanvas"));
    area.Demo = new TImageView(canvas);
    area.Demo->setObjectName(QStringLiteral("Demo"));
    area.Demo->setGeometry(1, 4, 392, 345);
    area.ScrollBox->setWidget(canvas);
    canvas->resize(area.Demo->geometry().right() + 1, area.Demo->geometry().bottom() + 1);
    return area;
}
