// The window's Chinese words for the shared code's English texts.
#include "app/ChineseTexts.h"

#include "app/Prompts.h"

#include <QCoreApplication>
#include <QHash>
#include <QPair>

namespace {

using TKey = QPair<QByteArray, QByteArray>; // context, English text

const QHash<TKey, QString>& Table()
{
    static const QHash<TKey, QString> table = [] {
        QHash<TKey, QString> t;
        auto add = [&t](const char* context, const char* english, const char* chinese) {
            t.insert({QByteArray(context), QByteArray(english)}, QString::fromUtf8(chinese));
        };
        const char* file = "DesignFile";
        add(file, "Cannot open the design file \"%1\": it is not a regular file.",
            "无法打开设计文件 \"%1\": 它不是普通文件.");
        add(file, "Cannot open the design file \"%1\": %2.", "无法打开设计文件 \"%1\": %2.");
        add(file, "Cannot read the design file \"%1\": %2.", "无法读取设计文件 \"%1\": %2.");
        add(file, "Cannot write the design file \"%1\": %2.", "无法保存设计文件 \"%1\": %2.");
        add(file, "a read failed (%1)", "读取失败 (%1)");
        add(file, "unknown error", "未知错误");
        add(file, "it ends after %1 of %2 bytes", "文件不完整, 应有 %2 字节, 只有 %1 字节");
        add(file,
            "its grid size %1 x %2 is outside the limits (%3 to %4 columns and rows, at most %5 "
            "cells)",
            "网格大小 %1 x %2 超出范围 (行数和列数应在 %3 到 %4 之间, 最多 %5 格)");
        add(file, "a write failed after %1 of %2 bytes (%3)",
            "写入失败, %2 字节中只写入了 %1 字节 (%3)");
        add(file, "the data could not be flushed to the disk", "数据未能写入磁盘");
        add(file, "it exists and is not a regular file", "同名的已存在, 但不是普通文件");
        add(file,
            "the spacing %1 would put output columns outside 0 to 65535 (a width of %2 allows %3 "
            "to %4)",
            "组间距 %1 会使输出列超出 0 到 65535 (宽度 %2 时组间距应在 %3 到 %4 之间)");
        add(file,
            "the folder takes no new file (%1), and writing the file in place failed (%2); the "
            "file may be damaged",
            "文件夹中无法新建文件 (%1), 直接改写原文件也失败了 (%2), 原文件可能已损坏");
        add(file,
            "the folder takes no new file (%1), and writing the file in place failed (%2); the "
            "file may be damaged, and the file as it was is kept among its earlier versions",
            "文件夹中无法新建文件 (%1), 直接改写原文件也失败了 (%2), 原文件可能已损坏; 改写前的"
            "原文件已保留, 可从 文件 › 早前版本 找回");
        add(file, "the folder takes no new file (%1), and %2; the file is left as it was",
            "文件夹中无法新建文件 (%1), 也%2; 原文件未改动");
        add(file, "no copy of the file as it was could be kept (%1)", "未能保留原文件的副本 (%1)");
        add(file, "the folder %1 cannot be made", "无法建立文件夹 %1");

        const char* diagram = "WiringDiagram";
        add(diagram, "Cannot write the diagram \"%1\": the name must end in .pdf or .png.",
            "无法保存连线图 \"%1\": 文件名应以 .pdf 或 .png 结尾.");
        add(diagram, "Cannot write the diagram \"%1\": no group holds a point.",
            "无法保存连线图 \"%1\": 各组都还没有点.");
        add(diagram, "Cannot write the diagram \"%1\": it exists and is not a regular file.",
            "无法保存连线图 \"%1\": 同名的已存在, 但不是普通文件.");
        add(diagram, "Cannot write the diagram \"%1\": %2.", "无法保存连线图 \"%1\": %2.");
        add(diagram, "the write failed", "写入失败");

        // The file dialogs' column, as Windows names it (Qt's own text says volume).
        add("QFileSystemModel", "Size", "大小");
        // The file dialogs' type column, which Qt's Chinese texts lack.
        const char* icons = "QAbstractFileIconProvider";
        add(icons, "Folder", "文件夹");
        add(icons, "Drive", "驱动器");
        add(icons, "File", "文件");

        // The system's causes as the C library and Qt write them in English.
        const char* system = "SystemError";
        add(system, "No such file or directory", "文件不存在");
        add(system, "Permission denied", "没有访问权限");
        add(system, "Operation not permitted", "不允许此操作");
        add(system, "Is a directory", "这是一个文件夹");
        add(system, "Not a directory", "路径中有一项不是文件夹");
        add(system, "No space left on device", "磁盘空间不足");
        add(system, "Disk quota exceeded", "超出磁盘配额");
        add(system, "Read-only file system", "磁盘是只读的");
        add(system, "Input/output error", "读写磁盘出错");
        add(system, "File name too long", "文件名太长");
        add(system, "Too many open files", "打开的文件太多");
        add(system, "Unknown error", "未知错误");
        return t;
    }();
    return table;
}

} // namespace

QString TChineseTexts::translate(const char* context, const char* sourceText,
                                 const char* /*disambiguation*/, int /*n*/) const
{
    if (!context || !sourceText)
        return {};
    const auto found = Table().constFind({QByteArray(context), QByteArray(sourceText)});
    return found == Table().constEnd() ? QString() : *found;
}

TProgramTexts::TProgramTexts()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    FQtFound = LoadChineseQtTexts(FQt);
    if (FQtFound)
        QCoreApplication::installTranslator(&FQt);
    QCoreApplication::installTranslator(&FOwn);
}

TProgramTexts::~TProgramTexts()
{
    QCoreApplication::removeTranslator(&FOwn);
    if (FQtFound)
        QCoreApplication::removeTranslator(&FQt);
    QLocale::setDefault(FLocaleBefore);
}
