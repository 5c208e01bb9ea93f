#include "camera/ImageFolderSource.h"

#include "camera/CameraImage.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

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

bool TImageFolderSource::Open(QString* error)
{
    Close();
    const QDir dir(FFolder);
    if (!QFileInfo(FFolder).isDir()) {
        if (error)
            *error = QStringLiteral("找不到文件夹: %1").arg(FFolder);
        return false;
    }
    const QStringList names =
        dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                       QStringLiteral("*.bmp"), QStringLiteral("*.JPG"), QStringLiteral("*.JPEG"),
                       QStringLiteral("*.PNG"), QStringLiteral("*.BMP")},
                      QDir::Files | QDir::Readable);
    FFiles.clear();
    for (const QString& name : names)
        FFiles << dir.filePath(name);
    FFiles.removeDuplicates();
    std::sort(FFiles.begin(), FFiles.end(), [](const QString& a, const QString& b) {
        return NaturalLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    if (FFiles.isEmpty()) {
        if (error)
            *error = QStringLiteral("文件夹里没有图片 (jpg, png, bmp): %1").arg(FFolder);
        return false;
    }
    FNext = 0;
    FLastUs = 0;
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
    if (!ReadFrameFile(FFiles[index], &image, error))
        return false;
    frame->Image = std::move(image);
    frame->ReceivedUs = FLastUs = CameraClockUs();
    frame->Index = index + 1;
    return true;
}

QString TImageFolderSource::Description() const
{
    return QStringLiteral("图片文件夹 %1").arg(QDir::toNativeSeparators(FFolder));
}
