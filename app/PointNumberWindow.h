// A large point number with its group, in a window of its own that the technician places where
// it can be read from a few metres; the digits grow with the window.
#pragma once

#include <QWidget>

class TPointNumberWindow : public QWidget {
    Q_OBJECT
public:
    explicit TPointNumberWindow(QWidget* parent = nullptr);

    // group: 0 to 15; point: the point number (any number the box holds).
    void SetPoint(int group, int point);
    QString GroupText() const;
    QString PointText() const;

signals:
    // The user closed the window.
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int FGroup = 0;
    int FPoint = 1;
};
