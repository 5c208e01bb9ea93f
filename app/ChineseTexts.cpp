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
        add(file, "it is not a regular file", "它不是普通文件");
        add(file, "it is too large", "文件过大");

        const char* diagram = "WiringDiagram";
        add(diagram, "Cannot write the diagram \"%1\": the name must end in .pdf or .png.",
            "无法保存连线图 \"%1\": 文件名应以 .pdf 或 .png 结尾.");
        add(diagram, "Cannot write the diagram \"%1\": no group holds a point.",
            "无法保存连线图 \"%1\": 各组都还没有点.");
        add(diagram, "Cannot write the diagram \"%1\": it exists and is not a regular file.",
            "无法保存连线图 \"%1\": 同名的已存在, 但不是普通文件.");
        add(diagram, "Cannot write the diagram \"%1\": %2.", "无法保存连线图 \"%1\": %2.");
        add(diagram, "the write failed", "写入失败");

        const char* exchange = "Exchange";
        add(exchange, "%1 does not give one group from 1 to 16 for each string",
            "%1 没有为每一串给出 1 到 16 之间各不相同的组号");
        add(exchange, "%1 files are not read", "不能读取 %1 文件");
        add(exchange, "%1 files are not written", "不能写出 %1 文件");
        add(exchange, "Cannot export to \"%1\": %2.", "无法导出到 \"%1\": %2.");
        add(exchange, "Cannot import \"%1\": %2.", "无法导入 \"%1\": %2.");
        add(exchange, "CustomModelCompressed holds \"%1\", not node,row,column",
            "CustomModelCompressed 中的 \"%1\" 不是 节点,行,列");
        add(exchange, "LED %1 at column %2, row %3 lies past the LEDs the \"groups\" list gives",
            "第 %2 列第 %3 行的灯 %1 超出了 \"groups\" 列出的灯数");
        add(exchange, "\"%1\" is not a number of cells from 1 to %2",
            "\"%1\" 不是 1 到 %2 之间的格数");
        add(exchange, "a node takes 1 to 4 channels, not %1", "每节点通道数应为 1 到 4, 不是 %1");
        add(exchange, "a universe holds 3 to 512 channels, not %1",
            "每 universe 通道数应为 3 到 512, 不是 %1");
        add(exchange, "and %1 more problems", "另有 %1 个问题");
        add(exchange, "column %1, row %2", "第 %1 列第 %2 行");
        add(exchange, "firmware that searches for \"map\":[ finds no map in it (a blank inside?)",
            "按 \"map\":[ 查找映射表的固件在其中找不到映射表 (中间有空格?)");
        add(exchange, "it exists and is not a regular file", "同名的已存在, 但不是普通文件");
        add(exchange, "it gives group %1 twice", "其中第 %1 组出现了两次");
        add(exchange, "it has no header line", "没有标题行");
        add(exchange, "it holds %1 bytes, more than the %2 an import reads",
            "文件有 %1 字节, 超过了导入可读的 %2 字节");
        add(exchange, "it holds %1 chains, and a design has 16 groups",
            "文件中有 %1 条链, 而设计只有 16 组");
        add(exchange, "it holds a document type declaration, which a custom model never has",
            "文件含有文档类型声明 (DOCTYPE), 自定义模型中不应有");
        add(exchange, "it holds more than the %1 bytes an import reads",
            "文件超过了导入可读的 %1 字节");
        add(exchange, "it holds no <custommodel> element", "文件中没有 <custommodel> 元素");
        add(exchange, "it holds no \"map\" list", "文件中没有 \"map\" 列表");
        add(exchange, "it holds no group %1", "文件中没有第 %1 组");
        add(exchange, "it holds zero bytes, so it is no text file", "文件含有零字节, 不是文本文件");
        add(exchange, "it is a model of several layers, and a design has one",
            "这是多层模型, 而设计只有一层");
        add(exchange, "it is not JSON: %1 at byte %2", "不是 JSON 文件: 第 %2 字节处%1");
        add(exchange, "it is not XML: %1 at line %2", "不是 XML 文件: 第 %2 行%1");
        add(exchange, "it is not a JSON object", "不是 JSON 对象");
        add(exchange, "it is not a regular file", "它不是普通文件");
        add(exchange, "it lists no LED", "文件中没有灯");
        add(exchange, "it places no point", "文件中没有点");
        add(exchange, "its elements nest deeper than %1 levels", "元素嵌套超过 %1 层");
        add(exchange, "its header line names no index, x, y and output columns",
            "标题行中没有 index, x, y 和 output 列");
        add(exchange,
            "its points reach beyond the %1 cells of a design (%2 to %3 columns and rows)",
            "其中的点超出了设计的 %1 格 (行数和列数应在 %2 到 %3 之间)");
        add(exchange, "its root element is <%1>, not <custommodel>",
            "根元素是 <%1>, 不是 <custommodel>");
        add(exchange,
            "line %1 is not index,x,y,output with an index, x and y from 0 and an output from 1 to "
            "16",
            "第 %1 行不是 index,x,y,output (index, x 和 y 从 0 起, output 为 1 到 16)");
        add(exchange, "line %1 is not x,y in whole numbers", "第 %1 行不是整数的 x,y");
        add(exchange, "no group holds a point", "各组都还没有点");
        add(exchange, "point %1 of group %2 (at %3) is beyond the %4 points of a chain",
            "第 %2 组的点 %1 (%3) 超出了一条链的 %4 个点");
        add(exchange, "point %1 of group %2 is given twice, at %3 and %4",
            "第 %2 组的点 %1 出现了两次: %3 和 %4");
        add(exchange, "point %1 of group %2 lies at %3, outside the %4 x %5 grid",
            "第 %2 组的点 %1 位于%3, 在 %4 x %5 的网格之外");
        add(exchange, "string %1 has no first node above the one before (NodeStart%1)",
            "第 %1 串没有大于前一串的起始节点 (NodeStart%1)");
        add(exchange,
            "the \"groups\" list is not a list of [group, LEDs] with groups 1 to 16 once each and "
            "1 to 2048 LEDs",
            "\"groups\" 列表应为 [组号, 灯数], 组号 1 到 16 各一次, 灯数 1 到 2048");
        add(exchange, "the attribute %1 is \"%2\", not a number from %3 to %4",
            "属性 %1 的值 \"%2\" 不是 %3 到 %4 之间的数");
        add(exchange, "the attribute %1 is ignored", "属性 %1 未导入");
        add(exchange, "the cell at %1 holds points %2 and %3 of group %4",
            "%1的格中有第 %4 组的两个点 %2 和 %3");
        add(exchange, "the cell at column %1, row %2 holds \"%3\", not a node number",
            "第 %1 列第 %2 行的格中是 \"%3\", 不是节点号");
        add(exchange,
            "the cell at column %1, row %2 holds points of groups %3 and %4, and one map has one "
            "LED a cell: export the groups one at a time",
            "第 %1 列第 %2 行的格中有第 %3 组和第 %4 组的点, 一个映射表每格只能有一个灯: "
            "请逐组导出");
        add(exchange, "the column \"%1\" is ignored", "列 \"%1\" 未导入");
        add(exchange, "the element <%1> is ignored", "元素 <%1> 未导入");
        add(exchange, "the grid is %1 x %2 cells, and an LED map takes 1 to %3 columns and rows",
            "网格为 %1 x %2 格, LED 映射表的行数和列数只能是 1 到 %3");
        add(exchange, "the key \"%1\" is ignored", "键 \"%1\" 未导入");
        add(exchange, "the map entry at column %1, row %2 is not an LED index",
            "映射表中第 %1 列第 %2 行的值不是灯的序号");
        add(exchange, "the map has %1 entries, and %2 x %3 cells need %4",
            "映射表有 %1 项, 而 %2 x %3 格需要 %4 项");
        add(exchange, "the start channel %1 is outside 1 to 8388608",
            "起始通道 %1 不在 1 到 8388608 之间");
        add(exchange, "the start universe %1 is outside 0 to 63999",
            "起始 universe %1 不在 0 到 63999 之间");

        // The file dialogs' column, as Windows names it (Qt's own text says volume).
        add("QFileSystemModel", "Size", "大小");
        // The file dialogs' type column, which Qt's Chinese texts lack.
        const char* icons = "QAbstractFileIconProvider";
        add(icons, "Folder", "文件夹");
        add(icons, "File Folder", "文件夹"); // Qt's word on Windows, as Explorer's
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
        add(system, "File too large", "文件超出允许的大小");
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

// A null result tells Qt that this translator has no text; it then asks the others and finally
// uses the source text. The disambiguation and the count are ignored, so entries cannot differ by
// them.
QString TChineseTexts::translate(const char* context, const char* sourceText,
                                 const char* /*disambiguation*/, int /*n*/) const
{
    if (!context || !sourceText)
        return {};
    const auto found = Table().constFind({QByteArray(context), QByteArray(sourceText)});
    // Both calls of Table return the same static object, so comparing the iterators is valid.
    return found == Table().constEnd() ? QString() : *found;
}

// Needs an existing QCoreApplication, as installTranslator does nothing without one. Qt searches
// the translator installed last first, so FOwn goes in after FQt and its words win where both have
// a text, as for the Size column of QFileSystemModel.
TProgramTexts::TProgramTexts()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    FQtFound = LoadChineseQtTexts(FQt);
    // Without the Qt texts the program's own are still installed; FQtFound is kept so the
    // destructor knows which of the two to take out.
    if (FQtFound)
        QCoreApplication::installTranslator(&FQt);
    QCoreApplication::installTranslator(&FOwn);
}

// Undoes the constructor in reverse order while both translators still exist, then makes
// FLocaleBefore the default locale.
TProgramTexts::~TProgramTexts()
{
    QCoreApplication::removeTranslator(&FOwn);
    if (FQtFound)
        QCoreApplication::removeTranslator(&FQt);
    QLocale::setDefault(FLocaleBefore);
}
