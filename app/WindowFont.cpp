#include "app/WindowFont.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace {

// What stands in for 宋体 where it is missing, in this order.
QStringList SongSubstitutes()
{
    return {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("AR PL UMing CN")};
}

} // namespace

QString WindowFamily()
{
    // A family the font database lacks sends the first layout through the whole fallback search
    // of the font system, a few milliseconds at start: the substitute is named directly.
    static const QString family = [] {
        const QString song = QStringLiteral("宋体");
        if (QFontDatabase::hasFamily(song))
            return song;
        const QStringList installed = QFontDatabase::families();
        for (const QString& name : SongSubstitutes())
            if (installed.contains(name, Qt::CaseInsensitive))
                return name;
        return song;
    }();
    return family;
}

QFont WindowFont()
{
    QFont font(WindowFamily());
    font.setPixelSize(12);
    return font;
}

void InstallFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"), SongSubstitutes());
}
