#pragma once

#include "framework/services/testing/linerecorder.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia
{

// Lines go to the fixture's recorder, which the facade and the state machine let go
// when the case ends: both outlive it.
class FacadeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        VarnholdInstance::setLogWriter(nullptr);
        if (VarnholdPrivate* facade = VarnholdInstance::instance())
            static_cast<IVarnholdSetup*>(facade)->initialize(nullptr);
    }

    Quelmarsh::Testing::LineRecorder recorder;
};

} // namespace Quelmarsh::QmMedia
