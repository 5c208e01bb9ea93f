// The legend of the group colours.
#include "app/GroupLegend.h"

#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/GroupColours.h"

#include <QPainter>

namespace {

constexpr int kSwatch = 10;
constexpr int kGap = 4;
constexpr int kEntryGap = 12;

} // namespace

TGroupLegend::TGroupLegend(const TDesignDocument& document, QWidget* parent)
    : QWidget(parent), FDocument(document)
{
    setObjectName(QStringLiteral("GroupLegend"));
    setFixedHeight(18);
    connect(&document, &TDesignDocument::CellsChanged, this, &TGroupLegend::Update);
    connect(&document, &TDesignDocument::DesignReset, this, &TGroupLegend::Update);
    Update();
}

QString TGroupLegend::EntryText(int group)
{
    return QStringLiteral("%1 %2").arg(group + 1).arg(GroupColourName(group));
}

void TGroupLegend::Update()
{
    std::vector<int> groups = GroupsWithPoints(FDocument.Header(), FDocument.Groups());
    if (groups == FGroups)
        return;
    FGroups = std::move(groups);
    updateGeometry();
    update();
}

QSize TGroupLegend::sizeHint() const
{
    int width = kGap;
    for (int g : FGroups)
        width += kSwatch + kGap + fontMetrics().horizontalAdvance(EntryText(g)) + kEntryGap;
    return {width, 18};
}

void TGroupLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(kViewBackground));
    const int top = (height() - kSwatch) / 2;
    int x = kGap;
    for (int g : FGroups) {
        painter.fillRect(x, top, kSwatch, kSwatch, QColor(GroupColour(g)));
        x += kSwatch + kGap;
        const QString text = EntryText(g);
        painter.setPen(Qt::white);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text);
        x += fontMetrics().horizontalAdvance(text) + kEntryGap;
    }
}
