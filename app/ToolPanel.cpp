#include "app/ToolPanel.h"

#include "app/SessionViews.h"
#include "app/SpinEdit.h"
#include "app/WindowFont.h"
#include "design/DesignModel.h"
#include "design/WiringSession.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>

TToolPanel TToolPanel::Build(QWidget& parent, TWiringSession& session)
{
    TToolPanel bar;
    bar.Panel1 = new QFrame(&parent);
    bar.Panel1->setObjectName(QStringLiteral("Panel1"));
    bar.Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar.Panel1->setFixedHeight(37);

    bar.Panel2 = new QFrame(bar.Panel1);
    bar.Panel2->setObjectName(QStringLiteral("Panel2"));
    bar.Panel2->setFrameStyle(QFrame::NoFrame);
    bar.Panel2->setGeometry(96, 4, 181, 29);

    bar.Label1 = new QLabel(QStringLiteral("组号"), bar.Panel2);
    bar.Label1->setObjectName(QStringLiteral("Label1"));
    bar.Label1->move(8, 8);
    bar.Label1->adjustSize();

    bar.OutOrder = new QComboBox(bar.Panel2);
    bar.OutOrder->setObjectName(QStringLiteral("OutOrder"));
    for (int g = 1; g <= kGroupCount; ++g)
        bar.OutOrder->addItem(QString::asprintf("%2d", g));
    session.SetGroup(0);
    bar.OutOrder->setGeometry(36, 4, 41, 21);
    // Only the user's selection is announced as chosen, not the program's.
    ConnectGroupSelector(*bar.OutOrder, session);

    bar.Label2 = new QLabel(QStringLiteral("点序"), bar.Panel2);
    bar.Label2->setObjectName(QStringLiteral("Label2"));
    bar.Label2->move(104, 8);
    bar.Label2->adjustSize();

    bar.spWrkIndex = new TSpinEdit(bar.Panel2);
    bar.spWrkIndex->setObjectName(QStringLiteral("spWrkIndex"));
    bar.spWrkIndex->setRange(1, kMaxCells);
    session.SetPoint(1);
    bar.spWrkIndex->setGeometry(132, 4, 47, 21);
    // Four-digit point numbers show in full; should the box have to grow, the tool bar grows
    // with it (and stays centred).
    bar.spWrkIndex->setFont(WindowFont());
    bar.Panel2->resize(bar.Panel2->width() + bar.spWrkIndex->FitText(QStringLiteral("2048")),
                       bar.Panel2->height());
    ConnectPointBox(*bar.spWrkIndex, session);
    return bar;
}
