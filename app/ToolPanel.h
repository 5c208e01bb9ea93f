// The tool bar under the menu: the group selector (组号) and the point box (点序) on an inner
// panel that stays centred in the bar. Both controls are views of the wiring session.
#pragma once

class QComboBox;
class QFrame;
class QLabel;
class QWidget;
class TSpinEdit;
class TWiringSession;

struct TToolPanel {
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* OutOrder = nullptr;
    QLabel* Label2 = nullptr;
    TSpinEdit* spWrkIndex = nullptr;

    // Builds the bar in parent; the session starts at group 1, point 1.
    static TToolPanel Build(QWidget& parent, TWiringSession& session);
};
