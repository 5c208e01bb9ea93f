// One small interface for everything that delivers camera frames: Video4Linux devices,
// MJPEG over HTTP, a folder of still images, the practice card's simulated camera.
#pragma once

#include <QImage>
#include <QString>

struct TCameraFrame {
    QImage Image;
    qint64 ReceivedUs = 0; // steady clock (CameraClockUs), microseconds
    qint64 Index = 0;      // counts the frames of the source; a gap means frames were skipped
};

class TFrameSource {
public:
    virtual ~TFrameSource();
    virtual bool Open(QString* error) = 0;
    virtual void Close() = 0;
    // Waits up to timeoutMs for the next frame newer than the last one returned.
    virtual bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) = 0;
    virtual QString Description() const = 0;
    // Fixes exposure (and where possible gain and white balance); false where the source cannot.
    virtual bool LockExposure(int exposureUs, QString* error);
    // hold: keeps the automatic exposure, gain, white balance and focus where they stand, for a
    // run whose patterns must not be followed; false: gives back what a hold took. False where
    // the source can hold nothing.
    virtual bool HoldSettings(bool hold);
    // Frames received since Open that were rejected as damaged (a truncated JPEG, say).
    virtual qint64 DamagedFrames() const { return 0; }
};

// Microseconds on the steady clock that TCameraFrame::ReceivedUs uses.
qint64 CameraClockUs();
