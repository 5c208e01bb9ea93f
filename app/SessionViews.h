// The tool bar's group selector and point box as two-way views of the wiring session. The
// selector's program-set index and the user's choice both become the session's group, but only
// the user's choice is announced as chosen; the box's every text change becomes the session's
// point text, and the session's point is shown in the box (whose change event then fires at once).
#pragma once

class QComboBox;
class TSpinEdit;
class TWiringSession;

void ConnectGroupSelector(QComboBox& selector, TWiringSession& session);
void ConnectPointBox(TSpinEdit& box, TWiringSession& session);
