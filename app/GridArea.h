// The scrolling area of the grid: its content is a canvas that holds the grid's image at a
// position of its own.
#pragma once

class QScrollArea;
class QWidget;
class TImageView;

struct TGridArea {
    QScrollArea* ScrollBox = nullptr;
    TImageView* Demo = nullptr;

    static TGridArea Build(QWidget& parent);
};
