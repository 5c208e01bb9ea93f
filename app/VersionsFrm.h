// 早前版本: the kept earlier versions of the design files, by file and by time, with the points
// of each group; the one chosen is opened as an untitled design.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TDesignVersions;

class TFormVersions : public QDialog {
    Q_OBJECT
public:
    // currentFile: the design's file, chosen at first when it has versions.
    TFormVersions(QWidget* parent, const TDesignVersions& versions, const QString& currentFile);

    QComboBox* cbFile = nullptr;       // the design files with kept versions
    QTreeWidget* lvVersions = nullptr; // the versions of the chosen file, the newest first
    QLabel* LabelHint = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The kept copy of the version chosen; empty when none is.
    QString ChosenPath() const;

private:
    void ShowVersions();

    const TDesignVersions& FVersions;
};

// "第1组 117点, 第3组 40点" for a design file; "没有点" when no group holds one.
QString PointsPerGroupText(const QString& fileName);
