#include "app/SessionViews.h"

#include "app/SpinEdit.h"
#include "design/WiringSession.h"

#include <QComboBox>
#include <QLineEdit>

void ConnectGroupSelector(QComboBox& selector, TWiringSession& session)
{
    selector.setCurrentIndex(session.Group());
    QObject::connect(&selector, &QComboBox::currentIndexChanged, &session, [&session](int index) {
        if (index >= 0)
            session.SetGroup(index);
    });
    // Only the user's selection is a choice, not the program's setting of the index.
    QObject::connect(&selector, &QComboBox::activated, &session,
                     [&session](int index) { session.ChooseGroup(index); });
    QObject::connect(&session, &TWiringSession::GroupChanged, &selector, [&selector](int group) {
        if (selector.currentIndex() != group)
            selector.setCurrentIndex(group);
    });
}

void ConnectPointBox(TSpinEdit& box, TWiringSession& session)
{
    box.SetValue(session.Point());
    session.SetPointText(box.text());
    // The spin box reports only the texts it takes for a value; its field reports every text
    // (an emptied field, a number out of range while it is typed).
    auto take = [&box, &session] { session.SetPointText(box.text()); };
    QObject::connect(&box, &TSpinEdit::Change, &session, take);
    QObject::connect(box.Editor(), &QLineEdit::textChanged, &session, take);
    QObject::connect(&session, &TWiringSession::PointChanged, &box, [&box, &session] {
        if (box.text() != session.PointText())
            box.SetValue(session.Point());
    });
}
