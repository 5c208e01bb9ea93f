// The wiring diagram's file: a PDF or a PNG, replaced only when written whole.
#include "files/DiagramFile.h"

#include "files/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

QString WriteDiagram(const QString& fileName, const TDesignHeader& header,
                     const TDesignGroups& groups, const TDiagramOptions& options)
{
    // English texts; a program may install a translator for the context "WiringDiagram" (the
    // command-line tools do not).
    auto tr = [](const char* text) { return QCoreApplication::translate("WiringDiagram", text); };
    const QString shown = QDir::toNativeSeparators(fileName);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("png"))
        return tr("Cannot write the diagram \"%1\": the name must end in .pdf or .png.").arg(shown);
    if (DiagramGroups(header, groups, options).empty())
        return tr("Cannot write the diagram \"%1\": no group holds a point.").arg(shown);
    if (ExistsButNotRegular(fileName))
        return tr("Cannot write the diagram \"%1\": it exists and is not a regular file.")
            .arg(shown);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return tr("Cannot write the diagram \"%1\": %2.")
            .arg(shown, SystemErrorText(file.errorString()));
    bool written;
    if (suffix == QLatin1String("png")) {
        written = DiagramImage(header, groups, options).save(&file, "PNG");
    } else {
        QPdfWriter pdf(&file);
        pdf.setResolution(kDiagramPdfDpi);
        pdf.setTitle(QStringLiteral("连线图"));
        pdf.setPageLayout(DiagramPageLayout(header, options));
        written = PaintDiagramPages(pdf, header, groups, options);
    }
    if (!written || !file.commit())
        return tr("Cannot write the diagram \"%1\": %2.")
            .arg(shown, file.errorString().isEmpty() ? tr("the write failed")
                                                     : SystemErrorText(file.errorString()));
    return QString();
}
