// The help window.
#include "app/HelpFrm.h"

#include "app/Prompts.h"
#include "files/RegularFile.h"
#include "help/RtfReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QFont HelpFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    return font;
}

} // namespace

TFormHelp::TFormHelp(QWidget* owner, TPrompts& prompts, const QString& folder)
    : QDialog(owner), FPrompts(prompts), FFolder(folder)
{
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("帮 助"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(HelpFont());
    setFixedSize(301, 378);

    RichEdit1 = new QTextBrowser(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setOpenLinks(false);
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setFont(HelpFont());
    RichEdit1->document()->setDefaultFont(HelpFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1);

    FormCreate();
}

QString InstalledHelpFile()
{
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(QStringLiteral("Help.rtf"));
    if (QFileInfo::exists(beside))
        return beside;
    // Installed as Debian lays programs out: <prefix>/lib/tessaline/ and <prefix>/share/tessaline/.
    const QString shared = program.filePath(QStringLiteral("../../share/tessaline/Help.rtf"));
    return QFileInfo::exists(shared) ? QDir::cleanPath(shared) : beside;
}

void TFormHelp::FormCreate()
{
    RichEdit1->clear();
    const QString path = FFolder.isEmpty() ? InstalledHelpFile()
                                           : QDir(FFolder).filePath(QStringLiteral("Help.rtf"));
    if (!QFileInfo::exists(path))
        return;

    QFile file;
    QString cause;
    QByteArray data;
    switch (OpenRegularFile(file, path, &cause)) {
    case TOpenResult::Opened:
        data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            cause = file.errorString();
        break;
    case TOpenResult::Missing:
        return; // gone since the test above
    case TOpenResult::NotRegular:
        cause = QStringLiteral("不是普通文件");
        break;
    case TOpenResult::Failed:
        break;
    }
    if (!cause.isEmpty()) {
        FPrompts.ShowError(this, QStringLiteral("无法打开帮助文件 \"%1\": %2.")
                                     .arg(QDir::toNativeSeparators(path), SystemErrorText(cause)));
        return;
    }
    if (!ReadRtf(data, *RichEdit1->document()))
        RichEdit1->setPlainText(PlainTextOf(data));
    CutLongParagraphs(*RichEdit1->document());
    RichEdit1->moveCursor(QTextCursor::Start);
}
