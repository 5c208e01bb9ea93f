// Frames from a USB camera through Video4Linux (V4L2 ioctls, memory-mapped buffers): MJPEG when
// the camera offers it, else YUYV/UYVY. On other systems the device list is empty and Open fails.
#pragma once

#include "camera/FrameSource.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

struct TV4l2Device {
    QString Path;    // /dev/videoN
    QString Name;    // the driver's name for the camera
    QString BusInfo; // where it is plugged in
};

// The capture devices present: /dev/video* that can stream video frames.
QList<TV4l2Device> ListV4l2Devices();

struct TV4l2Options {
    int Width = 1280; // asked for; the driver picks the nearest size it has
    int Height = 720;
    int Fps = 30;
    int BufferCount = 4;
};

class TV4l2Source : public TFrameSource {
public:
    explicit TV4l2Source(const QString& path, TV4l2Options options = {});
    ~TV4l2Source() override;

    bool Open(QString* error) override;
    void Close() override;
    bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) override;
    QString Description() const override;
    // Manual exposure in the camera's steps of 100 µs; auto gain and white balance off where the
    // camera has those controls.
    bool LockExposure(int exposureUs, QString* error) override;
    // The automatic controls that are on turned off at their values, and later on again.
    bool HoldSettings(bool hold) override;
    // The manual exposure range in microseconds; false when the camera has no such control.
    bool ExposureRange(int* minUs, int* maxUs) const;
    // The size and format the driver agreed to (after Open).
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QString FormatName() const;

private:
    struct TBuffer {
        void* Start = nullptr;
        size_t Length = 0;
    };
    bool Fail(QString* error, const QString& text);
    bool SetControl(uint32_t id, int32_t value);
    bool GetControl(uint32_t id, int32_t* value) const;
    bool HasControl(uint32_t id, int32_t* minimum = nullptr, int32_t* maximum = nullptr) const;

    QString FPath;
    TV4l2Options FOptions;
    QString FName;
    int FFd = -1;
    std::vector<TBuffer> FBuffers;
    bool FStreaming = false;
    uint32_t FFormat = 0;
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    qint64 FLastSequence = -1;
    std::vector<std::pair<uint32_t, int32_t>> FHeld; // controls a hold changed, their values
};
