// Frames from a folder of still pictures (JPEG, PNG, BMP), in the natural order of their names
// ("frame-2" before "frame-10"): a recorded run played back, one picture per frame.
#pragma once

#include "camera/FrameSource.h"

#include <QStringList>

class TImageFolderSource : public TFrameSource {
public:
    // intervalMs: the time between frames, as a camera delivers them; 0 hands out the next
    // picture at once.
    explicit TImageFolderSource(const QString& folder, int intervalMs = 0);

    bool Open(QString* error) override;
    void Close() override;
    // After the last picture: false, with an error that says so.
    bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) override;
    QString Description() const override;

    // The pictures as messages name them, in the order played. Open refuses a folder where one
    // of them is no regular file or is too large; a picture that cannot be read stops the
    // replay with its name (every later frame would stand for the wrong pattern).
    const QStringList& Files() const { return FFiles; }
    // Sorts names by their text, number runs compared by value.
    static bool NaturalLess(const QString& a, const QString& b);

private:
    QString FFolder;
    int FIntervalMs;
    QStringList FFiles;
    QList<QByteArray> FNative; // the same, as the system's bytes
    QString FError;            // the replay stopped
    int FNext = 0;
    qint64 FLastUs = 0;
    bool FOpen = false;
};
