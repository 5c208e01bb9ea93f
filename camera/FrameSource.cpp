#include "camera/FrameSource.h"

TFrameSource::~TFrameSource() = default;
