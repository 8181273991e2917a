#pragma once
// Shared helpers of the video tests: a logger that records messages and a
// null driver whose capability bits a test can choose.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine/RecordingLogger.h"
#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/video/CNullDriver.h"

namespace videotest {

using RecordingLogger = testsupport::RecordingLogger;

// A null driver with chosen capability bits.
class CapabilityDriver : public zorvex::video::CNullDriver
{
public:
    explicit CapabilityDriver(zorvex::u32 capabilities)
        : CNullDriver(nullptr, zorvex::core::dimension2d<zorvex::s32>(640, 480))
    {
        capabilityFlags = capabilities;
    }
};

} // namespace videotest
