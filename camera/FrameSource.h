// A camera's frames, from whatever delivers them (a device, a stream, a folder, a simulation).
#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

struct TCameraFrame {
    QImage Image;
    qint64 ReceivedUs = 0; // steady clock, microseconds
    qint64 Index = 0;
};

class TFrameSource {
public:
    virtual ~TFrameSource();
    virtual bool Open(QString* error) = 0;
    virtual void Close() = 0;
    // Waits up to timeoutMs for the next frame newer than the last one returned.
    virtual bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) = 0;
    virtual QString Description() const = 0;
    virtual bool LockExposure(int exposureUs, QString* error)
    {
        Q_UNUSED(exposureUs);
        Q_UNUSED(error);
        return false;
    }
};
