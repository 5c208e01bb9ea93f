#include "app/ClickWiring.h"

#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/WiringSession.h"

uint16_t CellValueAtPixel(const TWiringSession& session, int x, int y)
{
    return CellValueAt(session.CurrentBlock(), session.Header(), session.Step(), x, y);
}

void SetCellValueAtPixel(TWiringSession& session, int x, int y, int p)
{
    const int cell = CellIndexAt(session.Header(), session.Step(), x, y);
    if (cell < 0)
        return;
    TDesignDocument& document = session.Document();
    if (p == 0)
        document.ClearCell(session.Group(), cell, session.Point());
    else
        document.AssignPoint(session.Group(), cell, p, session.Point());
}

void ClickAtPixel(TWiringSession& session, Qt::MouseButton button, int x, int y)
{
    // While a cell pick is on, a click gives its cell and wires nothing.
    if (session.CellPick()) {
        if (button == Qt::LeftButton)
            session.PickCell(session.CellAt(x, y));
        return;
    }
    const uint16_t v = CellValueAtPixel(session, x, y);
    const bool inGrid = CellIndexAt(session.Header(), session.Step(), x, y) >= 0;
    if (button == Qt::LeftButton && inGrid) {
        const int p = session.Point();
        if (v == 0) {
            SetCellValueAtPixel(session, x, y, p);
        } else if (v == p) {
            session.SetPoint(p + 1); // announced as a change of the point when the text changes
            session.Indication.Advanced();
            session.Document().AdvancePoint(session.Group(), p, session.Point());
        }
    } else if (button == Qt::RightButton) {
        SetCellValueAtPixel(session, x, y, 0);
    }
}
