// Designs written as text, for the tests.
#include "tests/DesignText.h"
#include "design/DesignDocument.h"
#include "files/DesignFile.h"
#include "tests/TestSupport.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

TTextDesign DesignFromText(const char* text)
{
    TTextDesign design;
    design.Groups = NewGroups();
    design.Header.Width = 4;
    design.Header.Height = 4;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpression group(QStringLiteral("^group (\\d+)$"));
    const QRegularExpression cell(QStringLiteral("^cell (\\d+) = (\\d+)$"));
    bool sized = false;
    int g = 0, row = 0;
    for (const QString& raw : lines) {
        const QString line = raw.simplified();
        if (line.isEmpty())
            continue;
        QRegularExpressionMatch m;
        if (!sized) {
            m = size.match(line);
            if (!m.hasMatch()) {
                ADD_FAILURE() << "no grid size: " << line.toStdString();
                return design;
            }
            design.Header.Width = m.captured(1).toInt();
            design.Header.Height = m.captured(2).toInt();
            sized = true;
        } else if ((m = group.match(line)).hasMatch()) {
            g = m.captured(1).toInt() - 1;
            row = 0;
            if (g < 0 || g >= kGroupCount) {
                ADD_FAILURE() << "no such group: " << line.toStdString();
                g = 0;
            }
        } else if ((m = cell.match(line)).hasMatch()) {
            const int index = m.captured(1).toInt();
            if (index < kMaxCells)
                (*design.Groups)[g].Cells[index] = static_cast<uint16_t>(m.captured(2).toInt());
            else
                ADD_FAILURE() << "no such cell: " << line.toStdString();
        } else {
            const QStringList values = line.split(QLatin1Char(' '));
            if (values.size() != design.Header.Width || row >= design.Header.Height) {
                ADD_FAILURE() << "row does not fit the grid: " << line.toStdString();
                continue;
            }
            for (int c = 0; c < values.size(); ++c) {
                const int value = values[c] == QLatin1String(".") ? 0 : values[c].toInt();
                (*design.Groups)[g].Cells[c + row * design.Header.Width] =
                    static_cast<uint16_t>(value);
            }
            ++row;
        }
    }
    return design;
}

QString GroupText(const TGroupBlock& group, const TDesignHeader& header)
{
    int widest = 1;
    bool empty = true;
    const int cells = header.Width * header.Height;
    for (int k = 0; k < cells && k < kMaxCells; ++k) {
        if (group.Cells[k] != 0)
            empty = false;
        widest = std::max(widest, int(QString::number(group.Cells[k]).size()));
    }
    if (empty)
        return QString();
    QStringList rows;
    for (int r = 0; r < header.Height; ++r) {
        QStringList row;
        for (int c = 0; c < header.Width; ++c) {
            const int value = group.Cells[c + r * header.Width];
            row << (value == 0 ? QStringLiteral(".") : QString::number(value))
                       .rightJustified(widest);
        }
        rows << row.join(QLatin1Char(' '));
    }
    return rows.join(QLatin1Char('\n'));
}

QByteArray SavedDocumentBytes(TDesignDocument& doc, const QString& path)
{
    const QString name = doc.FileName();
    const bool modified = doc.Modified();
    doc.SetFileName(path);
    EXPECT_EQ(QString(), SaveDesignDocument(doc));
    doc.SetFileName(name);
    doc.SetModified(modified);
    return ReadWholeFile(path);
}
