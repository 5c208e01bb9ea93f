// Keeps the undo and redo keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) from the widgets it watches, so
// that they act on the design wherever the focus is (a text box would take them for its text).
#pragma once

#include <QObject>

class QKeyEvent;

bool IsUndoOrRedoKey(const QKeyEvent* event);

class TUndoKeyGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Watches widget and its line edits.
    void Watch(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
