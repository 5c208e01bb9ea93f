#include "camera/FrameSource.h"

#include <chrono>

TFrameSource::~TFrameSource() = default;

bool TFrameSource::LockExposure(int exposureUs, QString* error)
{
    Q_UNUSED(exposureUs);
    if (error)
        *error = QStringLiteral("this source has no exposure control");
    return false;
}

bool TFrameSource::HoldSettings(bool)
{
    return false;
}

qint64 CameraClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
