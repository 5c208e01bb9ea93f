#include "camera/ImageFolderSource.h"

#include "camera/CameraImage.h"

#include "files/NativeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

TImageFolderSource::TImageFolderSource(const QString& folder, int intervalMs)
    : FFolder(folder), FIntervalMs(std::max(intervalMs, 0))
{
}

bool TImageFolderSource::NaturalLess(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare by value: leading zeros off, then length, then digits.
            int si = i, sj = j;
            while (si + 1 < ei && a[si] == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int order =
                QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (order != 0)
                return order < 0;
            if (ei - i != ej - j)
                return ei - i < ej - j;
            i = ei;
            j = ej;
            continue;
        }
        const int order = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (order != 0)
            return order < 0;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

namespace {

bool IsPictureName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
           suffix == QLatin1String("png") || suffix == QLatin1String("bmp");
}

struct TEntry {
    QString Shown;     // for messages and the order
    QByteArray Native; // the path as the system's bytes
};

// The folder's entries named like pictures, whatever they are (a FIFO, a link to a device),
// their names as the system gives them.
QList<TEntry> PictureEntries(const QString& folder)
{
    QList<TEntry> entries;
#ifdef Q_OS_UNIX
    const QByteArray native = NativeNameOf(folder);
    if (DIR* dir = ::opendir(native.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            const QString shown = NativeNameText(name);
            if (!name.startsWith('.') && IsPictureName(shown))
                entries.append({shown, native + '/' + name});
        }
        ::closedir(dir);
    }
#else
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System)) {
        if (IsPictureName(name))
            entries.append({name, NativeNameOf(dir.filePath(name))});
    }
#endif
    return entries;
}

} // namespace

bool TImageFolderSource::Open(QString* error)
{
    Close();
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QFileInfo(FFolder).isDir())
        return fail(QStringLiteral("找不到文件夹: %1").arg(FFolder));
    QList<TEntry> entries = PictureEntries(FFolder);
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return NaturalLess(a.Shown, b.Shown); });
    // Every picture stands for one pattern: one that cannot be read would put every later frame
    // on the wrong pattern, so the folder is checked whole before the run.
    FFiles.clear();
    FNative.clear();
    for (const TEntry& entry : entries) {
        const QString shown = QDir::toNativeSeparators(FFolder) + QDir::separator() + entry.Shown;
#ifdef Q_OS_UNIX
        struct stat st {};
        const bool exists = ::stat(entry.Native.constData(), &st) == 0;
        const bool regular = exists && S_ISREG(st.st_mode);
        const qint64 size = regular ? qint64(st.st_size) : 0;
#else
        const QFileInfo info(NameOfNative(entry.Native));
        const bool exists = info.exists();
        const bool regular = info.isFile();
        const qint64 size = info.size();
#endif
        if (!exists)
            return fail(
                QStringLiteral("无法读取文件夹里的图片 %1: 文件不存在 (链接断了?)").arg(shown));
        if (!regular)
            return fail(QStringLiteral("文件夹里的 %1 不是普通文件 (而是 FIFO, 设备或文件夹), "
                                       "不能当图片读; 请移走它再试")
                            .arg(shown));
        if (size > kMaxFrameFileBytes)
            return fail(QStringLiteral("文件夹里的图片 %1 过大 (超过 %2 MB)")
                            .arg(shown)
                            .arg(kMaxFrameFileBytes / (1024 * 1024)));
        FFiles << shown;
        FNative << entry.Native;
    }
    if (FFiles.isEmpty())
        return fail(QStringLiteral("文件夹里没有图片 (jpg, png, bmp): %1").arg(FFolder));
    FNext = 0;
    FLastUs = 0;
    FError.clear();
    FOpen = true;
    return true;
}

void TImageFolderSource::Close()
{
    FOpen = false;
    FNext = 0;
}

bool TImageFolderSource::NextFrame(TCameraFrame* frame, int timeoutMs, QString* error)
{
    if (!FOpen) {
        if (error)
            *error = QStringLiteral("相机未打开");
        return false;
    }
    if (!FError.isEmpty()) {
        if (error)
            *error = FError;
        return false;
    }
    if (FNext >= FFiles.size()) {
        if (error)
            *error = QStringLiteral("文件夹里的图片已全部读完 (%1 张)").arg(FFiles.size());
        return false;
    }
    if (FIntervalMs > 0 && FLastUs > 0) {
        const qint64 due = FLastUs + qint64(FIntervalMs) * 1000;
        const qint64 wait = due - CameraClockUs();
        if (wait > qint64(std::max(timeoutMs, 0)) * 1000) {
            QThread::usleep(std::max<qint64>(timeoutMs, 0) * 1000);
            if (error)
                *error = QStringLiteral("%1 毫秒内没有新的相机画面").arg(timeoutMs);
            return false;
        }
        if (wait > 0)
            QThread::usleep(static_cast<unsigned long>(wait));
    }
    const int index = FNext++;
    QImage image;
    QString cause;
#ifdef Q_OS_UNIX
    const bool read = ReadFrameFile(FNative[index], &image, &cause);
#else
    const bool read = ReadFrameFile(NameOfNative(FNative[index]), &image, &cause);
#endif
    if (!read) {
        // Skipped, it would put every later picture on the wrong pattern: the replay stops.
        FError = QStringLiteral("第 %1 张图片读不出, 回放到此为止: %2").arg(index + 1).arg(cause);
        if (error)
            *error = FError;
        return false;
    }
    frame->Image = std::move(image);
    frame->ReceivedUs = FLastUs = CameraClockUs();
    frame->Index = index + 1;
    return true;
}

QString TImageFolderSource::Description() const
{
    return QStringLiteral("图片文件夹 %1").arg(QDir::toNativeSeparators(FFolder));
}
