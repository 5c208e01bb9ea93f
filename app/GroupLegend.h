// A legend of the group colours: a swatch and "n 色" for every group that holds a point, in
// group order, for views that draw the groups together.
#pragma once

#include <QWidget>
#include <vector>

class TDesignDocument;

class TGroupLegend : public QWidget {
    Q_OBJECT
public:
    // Follows the document's announcements.
    explicit TGroupLegend(const TDesignDocument& document, QWidget* parent = nullptr);

    // The groups listed (0 to 15) and the text of each entry.
    const std::vector<int>& Groups() const { return FGroups; }
    static QString EntryText(int group);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Update();

    const TDesignDocument& FDocument;
    std::vector<int> FGroups;
};
