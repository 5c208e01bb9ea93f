// The list of formats, the file wrappers and what the writers share.
#include "exchange/Exchange.h"

#include "exchange/ExchangeFormats.h"
#include "files/RegularFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

QString ExchangeTr(const char* text)
{
    return QCoreApplication::translate("Exchange", text);
}

void TExchangeFindings::Problem(const QString& text)
{
    if (Problems.size() < kListed)
        Problems << text;
    else
        ++Unlisted;
}

QString TExchangeFindings::ProblemText() const
{
    QString text = Problems.join(QLatin1Char('\n'));
    if (Unlisted > 0)
        text += QLatin1Char('\n') + ExchangeTr("and %1 more problems").arg(Unlisted);
    return text;
}

QString TExchangeFormat::Write(const TDesignHeader&, const TDesignGroups&, const TExchangeOptions&,
                               QIODevice&) const
{
    return ExchangeTr("%1 files are not written").arg(Name());
}

void TExchangeFormat::Read(const QByteArray&, TExchangeWiring&, TExchangeFindings& findings) const
{
    findings.Problem(ExchangeTr("%1 files are not read").arg(Name()));
}

const std::vector<const TExchangeFormat*>& ExchangeFormats()
{
    static const std::vector<const TExchangeFormat*> formats = {
        &LedMapFormat(),    &XModelFormat(),     &FppModelFormat(), &PatchCsvFormat(),
        &TablesCsvFormat(), &TablesJsonFormat(), &XyCsvFormat()};
    return formats;
}

const TExchangeFormat* FindExchangeFormat(const QString& name)
{
    for (const TExchangeFormat* format : ExchangeFormats()) {
        if (format->Name() == name)
            return format;
    }
    return nullptr;
}

QStringList ExchangeFormatNames(bool writers)
{
    QStringList names;
    for (const TExchangeFormat* format : ExchangeFormats()) {
        if (writers ? format->CanWrite() : format->CanRead())
            names << format->Name();
    }
    return names;
}

std::vector<TExportChain> ExportChains(const TDesignHeader& header, const TDesignGroups& groups,
                                       const TExchangeOptions& options)
{
    std::vector<TExportChain> chains;
    const int cells = GridSizeValid(header.Width, header.Height) ? header.Width * header.Height : 0;
    int offset = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        if (options.Group >= 0 && g != options.Group)
            continue;
        TExportChain chain{g, 0, std::vector<int>(kMaxCells, -1)};
        for (int k = cells - 1; k >= 0; --k) {
            const int value = groups[g].Cells[k];
            if (value >= 1 && value <= kMaxCells) {
                chain.Cells[value - 1] = k;
                chain.Length = std::max(chain.Length, value);
            }
        }
        if (chain.Length == 0)
            continue;
        chain.Cells.resize(chain.Length);
        chain.Offset = offset;
        offset += chain.Length;
        chains.push_back(std::move(chain));
    }
    return chains;
}

std::vector<int> LedGrid(const TDesignHeader& header, const std::vector<TExportChain>& chains,
                         QString& error)
{
    std::vector<int> leds(size_t(header.Width * header.Height), -1);
    std::vector<int> owner(leds.size(), -1);
    for (const TExportChain& chain : chains) {
        for (int j = 0; j < chain.Length; ++j) {
            const int k = chain.Cells[j];
            if (k < 0)
                continue;
            if (owner[k] >= 0) {
                error = ExchangeTr("the cell at column %1, row %2 holds points of groups %3 and "
                                   "%4, and one map has one LED a cell: export the groups one "
                                   "at a time")
                            .arg(k % header.Width)
                            .arg(k / header.Width)
                            .arg(owner[k] + 1)
                            .arg(chain.Group + 1);
                return {};
            }
            owner[k] = chain.Group;
            leds[k] = chain.Offset + j;
        }
    }
    return leds;
}

std::vector<TExportFile> ExportFiles(const TExchangeFormat& format, const TDesignHeader& header,
                                     const TDesignGroups& groups, const TExchangeOptions& options,
                                     const QString& fileName)
{
    if (!options.FilePerGroup || !(format.Options() & kOptionFilePerGroup))
        return {{fileName, options.Group}};
    std::vector<TExportFile> files;
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (const TExportChain& chain : ExportChains(header, groups, options)) {
        files.push_back(
            {info.dir().filePath(base + QString::number(chain.Group + 1) + suffix), chain.Group});
    }
    return files;
}

namespace {

QString WriteError(const QString& fileName, const QString& cause)
{
    return ExchangeTr("Cannot export to \"%1\": %2.").arg(fileName, cause);
}

} // namespace

QString ExportToFile(const TExchangeFormat& format, const TDesignHeader& header,
                     const TDesignGroups& groups, const TExchangeOptions& options,
                     const QString& fileName)
{
    if (!format.CanWrite())
        return WriteError(fileName, ExchangeTr("%1 files are not written").arg(format.Name()));
    const std::vector<TExportFile> files = ExportFiles(format, header, groups, options, fileName);
    if (files.empty())
        return WriteError(fileName, ExchangeTr("no group holds a point"));
    // Every file in memory first: a refusal writes none of them.
    std::vector<QByteArray> contents;
    for (const TExportFile& file : files) {
        if (ExistsButNotRegular(file.FileName))
            return WriteError(file.FileName, ExchangeTr("it exists and is not a regular file"));
        TExchangeOptions one = options;
        one.Group = file.Group;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const QString cause = format.Write(header, groups, one, buffer);
        if (!cause.isEmpty())
            return WriteError(file.FileName, cause);
        contents.push_back(buffer.data());
    }
    for (size_t i = 0; i < files.size(); ++i) {
        QSaveFile file(files[i].FileName);
        if (!file.open(QIODevice::WriteOnly))
            return WriteError(files[i].FileName, SystemErrorText(file.errorString()));
        if (file.write(contents[i]) != contents[i].size()) {
            const QString cause = SystemErrorText(file.errorString());
            file.cancelWriting();
            return WriteError(files[i].FileName, cause);
        }
        if (!file.commit())
            return WriteError(files[i].FileName, SystemErrorText(file.errorString()));
    }
    return {};
}

void ImportFromFile(const TExchangeFormat& format, const QString& fileName, TExchangeWiring& wiring,
                    TExchangeFindings& findings)
{
    const auto fail = [&](const QString& cause) {
        findings.Problem(ExchangeTr("Cannot import \"%1\": %2.").arg(fileName, cause));
    };
    if (!format.CanRead()) {
        fail(ExchangeTr("%1 files are not read").arg(format.Name()));
        return;
    }
    QFile file;
    QString cause;
    switch (OpenRegularFile(file, fileName, &cause)) {
    case TOpenResult::Opened:
        break;
    case TOpenResult::NotRegular:
        fail(ExchangeTr("it is not a regular file"));
        return;
    case TOpenResult::Missing:
    case TOpenResult::Failed:
        fail(SystemErrorText(cause));
        return;
    }
    if (file.size() > kMaxImportBytes) {
        fail(ExchangeTr("it holds %1 bytes, more than the %2 an import reads")
                 .arg(file.size())
                 .arg(kMaxImportBytes));
        return;
    }
    // At most one byte past the limit, should the file grow while it is read.
    const QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        fail(SystemErrorText(file.errorString()));
        return;
    }
    if (bytes.size() > kMaxImportBytes) {
        fail(ExchangeTr("it holds more than the %1 bytes an import reads").arg(kMaxImportBytes));
        return;
    }
    format.Read(bytes, wiring, findings);
}

bool ExchangeInt(QStringView text, int& value)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype digits = text.size() - i;
    if (digits < 1 || digits > 9)
        return false;
    int result = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - '0');
    }
    value = negative ? -result : result;
    return true;
}

QString JsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString ExportName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Tessaline") : trimmed;
}
