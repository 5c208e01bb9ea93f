#include "app/UndoKeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

bool IsUndoOrRedoKey(const QKeyEvent* event)
{
    const QKeyCombination key = event->keyCombination();
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Z && (modifiers == Qt::ControlModifier ||
                                       modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) ||
           (key.key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}

void TUndoKeyGuard::Watch(QWidget& widget)
{
    widget.installEventFilter(this);
    for (QLineEdit* edit : widget.findChildren<QLineEdit*>())
        edit->installEventFilter(this);
}

bool TUndoKeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    // The shortcut then goes to the menu's action.
    if (event->type() == QEvent::ShortcutOverride &&
        IsUndoOrRedoKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}
