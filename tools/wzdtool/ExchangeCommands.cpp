// wzdtool export FORMAT IN OUT [options] and import FORMAT IN OUT [--into DESIGN] [--group N].
#include "tools/wzdtool/ExchangeCommands.h"

#include "exchange/Exchange.h"
#include "exchange/ExchangeImport.h"
#include "files/DesignFile.h"
#include "files/NativeName.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

const char kExchangeHelp[] =
    "  export FORMAT IN OUT [--group N] [OPTIONS]\n"
    "                        Writes the wiring of design IN to OUT in the file of another\n"
    "                        program. FORMAT is one of:\n"
    "                        ledmap       LED map JSON of 2D pixel-controller firmware\n"
    "                                     (width and height 1 to 255)\n"
    "                        xmodel       custom model XML of sequencers\n"
    "                        fpp-model    pixel overlay model JSON of show players\n"
    "                        patch-csv    index,x,y,output,universe,channel\n"
    "                        tables-csv   the output tables as tables prints them\n"
    "                        tables-json  the same as tables --json\n"
    "                        Several groups are chains numbered on from each other in group\n"
    "                        order; --group N writes group N (1 to 16) alone. OPTIONS:\n"
    "                        --name TEXT              the map's or model's name\n"
    "                        --file-per-group         ledmap: one file per group, the group's\n"
    "                                                 number after OUT's name (ledmap3.json)\n"
    "                        --model-per-group        fpp-model: one model per group\n"
    "                        --start-channel N        fpp-model: first channel (default 1)\n"
    "                        --channels-per-node N    fpp-model: 1 to 4 (default 3)\n"
    "                        --start-universe N       patch-csv: universe of the first LED\n"
    "                                                 (default 1)\n"
    "                        --channels-per-universe N\n"
    "                                                 patch-csv: 3 to 512 (default 510)\n"
    "                        Nothing is written when the export is refused (no point, a grid\n"
    "                        too large for the format, two groups on one cell of one map).\n"
    "  import FORMAT IN OUT [--into DESIGN] [--group N]\n"
    "                        Reads the wiring of IN, a file of FORMAT (ledmap, xmodel,\n"
    "                        patch-csv, or xy-csv: one x,y line per LED in chain order), and\n"
    "                        writes the design OUT: a new design of the file's grid, or with\n"
    "                        --into the design DESIGN with the groups the file holds\n"
    "                        replaced. --group N imports group N alone (a file of one chain\n"
    "                        goes into group N). Every problem is listed (a number given\n"
    "                        twice, a cell outside the grid or past 2048 cells, a point past\n"
    "                        2048), and then OUT is not written; what the import ignores\n"
    "                        (attributes, keys, columns) is noted.\n";

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 2;

int Fail(const QString& message)
{
    QTextStream(stderr) << "wzdtool: " << message << '\n';
    return kExitError;
}

void Note(const QString& message)
{
    QTextStream(stderr) << "wzdtool: note: " << message << '\n';
}

QString Shown(const TExchangeArg& arg)
{
    return NativeNameText(arg.Native);
}

QString LoadDesign(const TExchangeArg& file, TDesignHeader& header, TDesignGroups& groups,
                   TDesignLayout& layout)
{
#ifdef Q_OS_UNIX
    QString error = LoadDesignFile(file.Native, header, groups, &layout);
    if (!QtCanName(file.Native))
        error.replace(NameOfNative(file.Native), Shown(file));
    return error;
#else
    return LoadDesignFile(file.Text, header, groups, &layout);
#endif
}

bool ParseNumber(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

int Export(const TExchangeFormat& format, const std::vector<TExchangeArg>& files,
           const std::vector<std::pair<QString, QString>>& options, QString& out)
{
    TExchangeOptions chosen;
    const unsigned allowed = format.Options();
    for (const auto& [option, value] : options) {
        const auto bad = [&](const char* wants) {
            return Fail(
                QStringLiteral("%1 takes %2, not \"%3\"").arg(option, QLatin1String(wants), value));
        };
        const auto refuse = [&] {
            return Fail(QStringLiteral("%1 is not an option of %2 (see wzdtool --help)")
                            .arg(option, format.Name()));
        };
        if (option == QStringLiteral("--group")) {
            if (!ParseNumber(value, 1, kGroupCount, chosen.Group))
                return bad("a group from 1 to 16");
            chosen.Group -= 1;
        } else if (option == QStringLiteral("--name")) {
            if (!(allowed & kOptionName))
                return refuse();
            chosen.Name = value;
        } else if (option == QStringLiteral("--file-per-group")) {
            if (!(allowed & kOptionFilePerGroup))
                return refuse();
            chosen.FilePerGroup = true;
        } else if (option == QStringLiteral("--model-per-group")) {
            if (!(allowed & kOptionModelPerGroup))
                return refuse();
            chosen.ModelPerGroup = true;
        } else if (option == QStringLiteral("--start-channel")) {
            if (!(allowed & kOptionChannels))
                return refuse();
            if (!ParseNumber(value, 1, 8388608, chosen.StartChannel))
                return bad("a channel from 1 to 8388608");
        } else if (option == QStringLiteral("--channels-per-node")) {
            if (!(allowed & kOptionChannels))
                return refuse();
            if (!ParseNumber(value, 1, 4, chosen.ChannelsPerNode))
                return bad("1 to 4");
        } else if (option == QStringLiteral("--start-universe")) {
            if (!(allowed & kOptionUniverses))
                return refuse();
            if (!ParseNumber(value, 0, 63999, chosen.StartUniverse))
                return bad("a universe from 0 to 63999");
        } else if (option == QStringLiteral("--channels-per-universe")) {
            if (!(allowed & kOptionUniverses))
                return refuse();
            if (!ParseNumber(value, 3, 512, chosen.ChannelsPerUniverse))
                return bad("3 to 512");
        } else {
            return refuse();
        }
    }
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    TDesignLayout layout = TDesignLayout::Current;
    QString error = LoadDesign(files[0], header, *groups, layout);
    if (!error.isEmpty())
        return Fail(error);
    if (layout == TDesignLayout::Legacy && format.Name().startsWith(QLatin1String("tables"))) {
        Note(QStringLiteral("\"%1\" is a legacy design file, which stores no output tables: x "
                            "and y are left empty (wzdtool save writes it with its tables)")
                 .arg(Shown(files[0])));
        chosen.StoredTables = false;
    }
    if (chosen.FilePerGroup) {
        const QString name = NameOfNative(files[1].Native);
        const std::vector<TExportFile> written = ExportFiles(format, header, *groups, chosen, name);
        error = ExportToFile(format, header, *groups, chosen, name);
        if (!error.isEmpty())
            return Fail(error);
        for (const TExportFile& file : written)
            out += QStringLiteral("Wrote %1.\n").arg(file.FileName);
        return kExitOk;
    }
    const QString suffix = QLatin1Char('.') + QFileInfo(files[1].Text).suffix();
    error = WriteNativeFile(files[1].Native, suffix, [&](const QString& fileName) {
        return ExportToFile(format, header, *groups, chosen, fileName);
    });
    if (!error.isEmpty()) {
        if (!QtCanName(files[1].Native))
            error.replace(NameOfNative(files[1].Native), Shown(files[1]));
        return Fail(error);
    }
    return kExitOk;
}

int Import(const TExchangeFormat& format, const std::vector<TExchangeArg>& files,
           const TExchangeArg* into, int group, QString& out)
{
    TExchangeWiring wiring;
    TExchangeFindings findings;
    ImportFromFile(format, NameOfNative(files[0].Native), wiring, findings);
    TDesignHeader header{};
    header.Step = kDefaultStep;
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    if (into) {
        TDesignLayout layout = TDesignLayout::Current;
        const QString error = LoadDesign(*into, header, *groups, layout);
        if (!error.isEmpty())
            return Fail(error);
    }
    TImportPlan plan;
    if (findings.Ok())
        PlanImport(wiring, into ? &header : nullptr, group, plan, findings);
    for (const QString& note : findings.Notes)
        Note(note);
    if (!findings.Ok()) {
        return Fail(QStringLiteral("import of \"%1\" refused, \"%2\" not written:\n%3")
                        .arg(Shown(files[0]), Shown(files[1]), findings.ProblemText()));
    }
    if (into)
        ApplyImport(plan, *groups, header);
    else
        NewDesignOf(plan, header, *groups);
    const QString error = WriteNativeFile(files[1].Native, QString(), [&](const QString& name) {
        return SaveDesignFile(name, header, *groups);
    });
    if (!error.isEmpty())
        return Fail(error);
    QStringList numbers;
    for (const TImportGroup& imported : plan.Groups)
        numbers << QString::number(imported.Group + 1);
    out += QStringLiteral("Imported %1 %2 into %3 %4 of a %5 x %6 grid.\n")
               .arg(plan.Points)
               .arg(plan.Points == 1 ? QStringLiteral("point") : QStringLiteral("points"))
               .arg(numbers.size() == 1 ? QStringLiteral("group") : QStringLiteral("groups"))
               .arg(numbers.join(QStringLiteral(", ")))
               .arg(header.Width)
               .arg(header.Height);
    return kExitOk;
}

} // namespace

int RunExchange(const QString& command, const std::vector<TExchangeArg>& args, QString& out)
{
    const bool exporting = command == QStringLiteral("export");
    std::vector<TExchangeArg> positional;
    std::vector<std::pair<QString, QString>> options;
    const TExchangeArg* into = nullptr;
    int group = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& arg = args[i].Text;
        if (!arg.startsWith(QLatin1Char('-')) || arg.size() == 1) {
            positional.push_back(args[i]);
            continue;
        }
        const bool flag =
            arg == QStringLiteral("--file-per-group") || arg == QStringLiteral("--model-per-group");
        if (exporting && flag) {
            options.emplace_back(arg, QString());
            continue;
        }
        const bool known =
            exporting ? (arg == QStringLiteral("--group") || arg == QStringLiteral("--name") ||
                         arg == QStringLiteral("--start-channel") ||
                         arg == QStringLiteral("--channels-per-node") ||
                         arg == QStringLiteral("--start-universe") ||
                         arg == QStringLiteral("--channels-per-universe"))
                      : (arg == QStringLiteral("--into") || arg == QStringLiteral("--group"));
        if (!known)
            return Fail(QStringLiteral("unknown option \"%1\" for %2 (see wzdtool --help)")
                            .arg(arg, command));
        if (i + 1 >= args.size())
            return Fail(QStringLiteral("%1 needs a value (see wzdtool --help)").arg(arg));
        ++i;
        if (exporting) {
            options.emplace_back(arg, args[i].Text);
        } else if (arg == QStringLiteral("--into")) {
            into = &args[i];
        } else if (!ParseNumber(args[i].Text, 1, kGroupCount, group)) {
            return Fail(
                QStringLiteral("--group takes a group from 1 to 16, not \"%1\"").arg(args[i].Text));
        } else {
            group -= 1;
        }
    }
    if (positional.size() != 3)
        return Fail(QStringLiteral("%1 takes FORMAT IN OUT, not %2 arguments (see wzdtool --help)")
                        .arg(command)
                        .arg(int(positional.size())));
    const TExchangeFormat* format = FindExchangeFormat(positional[0].Text);
    if (!format || !(exporting ? format->CanWrite() : format->CanRead()))
        return Fail(QStringLiteral("%1 takes the format %2, not \"%3\"")
                        .arg(command, ExchangeFormatNames(exporting).join(QStringLiteral(", ")),
                             positional[0].Text));
    const std::vector<TExchangeArg> files(positional.begin() + 1, positional.end());
    if (SameExistingFile(files[0].Native, files[1].Native))
        return Fail(QStringLiteral("%1: the output \"%2\" is the input \"%3\"; give it a name of "
                                   "its own")
                        .arg(command, Shown(files[1]), Shown(files[0])));
    return exporting ? Export(*format, files, options, out)
                     : Import(*format, files, into, group, out);
}
