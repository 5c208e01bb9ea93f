// The grid's scrolling area and the chain panel beside it (hidden unless asked for). The
// scrolling area's content is a canvas that holds the grid's image at a position of its own.
#pragma once

class QBoxLayout;
class QScrollArea;
class QWidget;
class TChainPanel;
class TImageView;

struct TGridArea {
    QScrollArea* ScrollBox = nullptr;
    TImageView* Demo = nullptr;
    TChainPanel* ChainPanel = nullptr;

    // Builds the area in parent, as the stretching row of layout.
    static TGridArea Build(QWidget& parent, QBoxLayout& layout);
};
