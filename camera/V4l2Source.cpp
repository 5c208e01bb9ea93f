#include "camera/V4l2Source.h"

#include "camera/CameraImage.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
int Ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

QString Errno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Capture capabilities of the device node (device_caps where the driver gives them).
bool QueryCapture(int fd, v4l2_capability& cap)
{
    std::memset(&cap, 0, sizeof cap);
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0)
        return false;
    const uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}
#endif

} // namespace

QList<TV4l2Device> ListV4l2Devices()
{
    QList<TV4l2Device> devices;
#ifdef __linux__
    QStringList names = QDir(QStringLiteral("/dev"))
                            .entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    for (const QString& name : names) {
        const QString path = QStringLiteral("/dev/") + name;
        const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap;
        if (QueryCapture(fd, cap)) {
            devices.append({path, QString::fromUtf8(reinterpret_cast<const char*>(cap.card)),
                            QString::fromUtf8(reinterpret_cast<const char*>(cap.bus_info))});
        }
        close(fd);
    }
#endif
    return devices;
}

TV4l2Source::TV4l2Source(const QString& path, TV4l2Options options) : FPath(path), FOptions(options)
{
}

TV4l2Source::~TV4l2Source()
{
    Close();
}

bool TV4l2Source::Fail(QString* error, const QString& text)
{
    Close();
    if (error)
        *error = text;
    return false;
}

QString TV4l2Source::Description() const
{
    return FName.isEmpty() ? QStringLiteral("USB 相机 %1").arg(FPath)
                           : QStringLiteral("USB 相机 %1 (%2)").arg(FName, FPath);
}

QString TV4l2Source::FormatName() const
{
    if (FFormat == 0)
        return {};
    char text[5] = {char(FFormat & 0xFF), char((FFormat >> 8) & 0xFF), char((FFormat >> 16) & 0xFF),
                    char((FFormat >> 24) & 0xFF), 0};
    return QString::fromLatin1(text);
}

#ifdef __linux__

bool TV4l2Source::Open(QString* error)
{
    Close();
    struct stat info {};
    if (stat(FPath.toLocal8Bit().constData(), &info) != 0)
        return Fail(error, QStringLiteral("找不到相机 %1").arg(FPath));
    if (!S_ISCHR(info.st_mode))
        return Fail(error, QStringLiteral("%1 不是视频设备").arg(FPath));
    FFd = open(FPath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0)
        return Fail(error, QStringLiteral("无法打开相机 %1: %2").arg(FPath, Errno()));
    v4l2_capability cap;
    if (!QueryCapture(FFd, cap))
        return Fail(error, QStringLiteral("%1 不是能拍视频的相机").arg(FPath));
    FName = QString::fromUtf8(reinterpret_cast<const char*>(cap.card));

    // The formats it offers: MJPEG first (small frames over USB), then packed YUV.
    std::vector<uint32_t> offered;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; Ioctl(FFd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
        offered.push_back(description.pixelformat);
    uint32_t chosen = 0;
    for (uint32_t wanted : {uint32_t(V4L2_PIX_FMT_MJPEG), uint32_t(V4L2_PIX_FMT_JPEG),
                            uint32_t(V4L2_PIX_FMT_YUYV), uint32_t(V4L2_PIX_FMT_UYVY)}) {
        if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) {
            chosen = wanted;
            break;
        }
    }
    if (chosen == 0)
        return Fail(error, QStringLiteral("相机 %1 没有可用的画面格式 (MJPEG, YUYV)").arg(FPath));

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = uint32_t(std::max(FOptions.Width, 1));
    format.fmt.pix.height = uint32_t(std::max(FOptions.Height, 1));
    format.fmt.pix.pixelformat = chosen;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(FFd, VIDIOC_S_FMT, &format) < 0)
        return Fail(error, QStringLiteral("相机 %1 不接受画面格式: %2").arg(FPath, Errno()));
    FFormat = format.fmt.pix.pixelformat;
    FWidth = int(format.fmt.pix.width);
    FHeight = int(format.fmt.pix.height);
    FStride = int(format.fmt.pix.bytesperline);
    if (FStride < FWidth * 2)
        FStride = FWidth * 2;
    if (FWidth <= 0 || FHeight <= 0 || FWidth > 8192 || FHeight > 8192)
        return Fail(error, QStringLiteral("相机 %1 的画面大小无效").arg(FPath));

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(FFd, VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) && FOptions.Fps > 0) {
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = uint32_t(FOptions.Fps);
        Ioctl(FFd, VIDIOC_S_PARM, &parm); // a camera that keeps its own rate is still usable
    }

    v4l2_requestbuffers request{};
    request.count = uint32_t(std::clamp(FOptions.BufferCount, 2, 16));
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(FFd, VIDIOC_REQBUFS, &request) < 0 || request.count < 2)
        return Fail(error, QStringLiteral("相机 %1 无法分配画面缓冲: %2").arg(FPath, Errno()));
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(FFd, VIDIOC_QUERYBUF, &buffer) < 0)
            return Fail(error, QStringLiteral("相机 %1 无法分配画面缓冲: %2").arg(FPath, Errno()));
        void* start =
            mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, buffer.m.offset);
        if (start == MAP_FAILED)
            return Fail(error, QStringLiteral("相机 %1 无法映射画面缓冲: %2").arg(FPath, Errno()));
        FBuffers.push_back({start, buffer.length});
        if (Ioctl(FFd, VIDIOC_QBUF, &buffer) < 0)
            return Fail(error, QStringLiteral("相机 %1 无法排入画面缓冲: %2").arg(FPath, Errno()));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(FFd, VIDIOC_STREAMON, &type) < 0)
        return Fail(error, QStringLiteral("相机 %1 无法开始拍摄: %2").arg(FPath, Errno()));
    FStreaming = true;
    FLastSequence = -1;
    return true;
}

void TV4l2Source::Close()
{
    if (FFd >= 0 && FStreaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(FFd, VIDIOC_STREAMOFF, &type);
    }
    FStreaming = false;
    for (const TBuffer& buffer : FBuffers)
        munmap(buffer.Start, buffer.Length);
    FBuffers.clear();
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
}

bool TV4l2Source::NextFrame(TCameraFrame* frame, int timeoutMs, QString* error)
{
    if (FFd < 0 || !FStreaming) {
        if (error)
            *error = QStringLiteral("相机未打开");
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Every filled buffer: the newest one is kept, the others go back to the driver.
        v4l2_buffer newest{};
        bool have = false;
        for (;;) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(FFd, VIDIOC_DQBUF, &buffer) < 0) {
                if (errno == EAGAIN)
                    break;
                const QString cause = Errno();
                Close();
                if (error)
                    *error = QStringLiteral("相机 %1 停止送来画面: %2").arg(FPath, cause);
                return false;
            }
            if (have)
                Ioctl(FFd, VIDIOC_QBUF, &newest);
            newest = buffer;
            have = true;
        }
        if (have) {
            const TBuffer& mapped = FBuffers[newest.index];
            const size_t used = std::min<size_t>(newest.bytesused, mapped.Length);
            const uint8_t* data = static_cast<const uint8_t*>(mapped.Start);
            QImage image;
            QString cause;
            bool ok = false;
            if (newest.flags & V4L2_BUF_FLAG_ERROR) {
                cause = QStringLiteral("相机送来损坏的画面");
            } else if (FFormat == V4L2_PIX_FMT_MJPEG || FFormat == V4L2_PIX_FMT_JPEG) {
                ok = DecodeJpegFrame(
                    QByteArray(reinterpret_cast<const char*>(data), qsizetype(used)), &image,
                    &cause);
            } else if (used >= size_t(FStride) * size_t(FHeight)) {
                image =
                    PackedYuvToImage(data, FWidth, FHeight, FStride, FFormat == V4L2_PIX_FMT_UYVY);
                ok = true;
            } else {
                cause = QStringLiteral("相机送来的画面不完整");
            }
            const bool monotonic =
                (newest.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            const qint64 stampUs =
                qint64(newest.timestamp.tv_sec) * 1000000 + newest.timestamp.tv_usec;
            const qint64 sequence = newest.sequence;
            Ioctl(FFd, VIDIOC_QBUF, &newest);
            if (ok) {
                frame->Image = std::move(image);
                // The driver's time of the frame is on the same clock when it is monotonic.
                frame->ReceivedUs = monotonic && stampUs > 0 ? stampUs : CameraClockUs();
                frame->Index = sequence + 1;
                FLastSequence = sequence;
                return true;
            }
            if (error)
                *error = cause;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (error && !have)
                *error = QStringLiteral("%1 毫秒内没有新的相机画面").arg(timeoutMs);
            return false;
        }
        pollfd fds{FFd, POLLIN, 0};
        const int ready = poll(&fds, 1, int(left.count()));
        if (ready < 0 && errno != EINTR) {
            if (error)
                *error = QStringLiteral("相机 %1: %2").arg(FPath, Errno());
            return false;
        }
        if (ready > 0 && (fds.revents & (POLLERR | POLLHUP))) {
            Close();
            if (error)
                *error = QStringLiteral("相机 %1 已断开").arg(FPath);
            return false;
        }
    }
}

bool TV4l2Source::HasControl(uint32_t id, int32_t* minimum, int32_t* maximum) const
{
    if (FFd < 0)
        return false;
    v4l2_queryctrl query{};
    query.id = id;
    if (Ioctl(FFd, VIDIOC_QUERYCTRL, &query) < 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    if (minimum)
        *minimum = query.minimum;
    if (maximum)
        *maximum = query.maximum;
    return true;
}

bool TV4l2Source::SetControl(uint32_t id, int32_t value)
{
    if (!HasControl(id))
        return false;
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return Ioctl(FFd, VIDIOC_S_CTRL, &control) == 0;
}

bool TV4l2Source::GetControl(uint32_t id, int32_t* value) const
{
    if (!HasControl(id))
        return false;
    v4l2_control control{};
    control.id = id;
    if (Ioctl(FFd, VIDIOC_G_CTRL, &control) != 0)
        return false;
    *value = control.value;
    return true;
}

bool TV4l2Source::HoldSettings(bool hold)
{
    if (!hold) {
        for (auto it = FHeld.rbegin(); it != FHeld.rend(); ++it)
            SetControl(it->first, it->second);
        FHeld.clear();
        return true;
    }
    if (FFd < 0 || !FHeld.empty())
        return false;
    // Each automatic control that is on, and the value that turns it off.
    const std::pair<uint32_t, int32_t> controls[] = {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
                                                     {V4L2_CID_AUTOGAIN, 0},
                                                     {V4L2_CID_AUTO_WHITE_BALANCE, 0},
                                                     {V4L2_CID_FOCUS_AUTO, 0}};
    for (const auto& [id, off] : controls) {
        int32_t value = 0;
        if (GetControl(id, &value) && value != off && SetControl(id, off))
            FHeld.emplace_back(id, value);
    }
    return !FHeld.empty();
}

bool TV4l2Source::ExposureRange(int* minUs, int* maxUs) const
{
    int32_t low = 0, high = 0;
    if (!HasControl(V4L2_CID_EXPOSURE_ABSOLUTE, &low, &high))
        return false;
    if (minUs)
        *minUs = low * 100;
    if (maxUs)
        *maxUs = high * 100;
    return true;
}

bool TV4l2Source::LockExposure(int exposureUs, QString* error)
{
    int32_t low = 0, high = 0;
    if (FFd < 0 || !HasControl(V4L2_CID_EXPOSURE_ABSOLUTE, &low, &high)) {
        if (error)
            *error = QStringLiteral("相机 %1 不能手动设定曝光").arg(FPath);
        return false;
    }
    // Manual exposure; the frame rate is kept rather than stretched for a longer exposure.
    if (HasControl(V4L2_CID_EXPOSURE_AUTO))
        SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
    SetControl(V4L2_CID_EXPOSURE_AUTO_PRIORITY, 0);
    SetControl(V4L2_CID_AUTOGAIN, 0);
    SetControl(V4L2_CID_AUTO_WHITE_BALANCE, 0);
    SetControl(V4L2_CID_FOCUS_AUTO, 0);
    const int32_t steps = std::clamp(int32_t((exposureUs + 50) / 100), low, high);
    if (!SetControl(V4L2_CID_EXPOSURE_ABSOLUTE, steps)) {
        if (error)
            *error = QStringLiteral("相机 %1 不接受曝光设定: %2").arg(FPath, Errno());
        return false;
    }
    return true;
}

#else

bool TV4l2Source::Open(QString* error)
{
    return Fail(error, QStringLiteral("这个系统上没有 Video4Linux 相机"));
}
void TV4l2Source::Close()
{
}
bool TV4l2Source::NextFrame(TCameraFrame*, int, QString* error)
{
    if (error)
        *error = QStringLiteral("相机未打开");
    return false;
}
bool TV4l2Source::HasControl(uint32_t, int32_t*, int32_t*) const
{
    return false;
}
bool TV4l2Source::SetControl(uint32_t, int32_t)
{
    return false;
}
bool TV4l2Source::GetControl(uint32_t, int32_t*) const
{
    return false;
}
bool TV4l2Source::HoldSettings(bool)
{
    return false;
}
bool TV4l2Source::ExposureRange(int*, int*) const
{
    return false;
}
bool TV4l2Source::LockExposure(int, QString* error)
{
    if (error)
        *error = QStringLiteral("这个系统上没有 Video4Linux 相机");
    return false;
}

#endif
