/*
 * Keeps the single record of the test module's settings and calls, and sets it back to its
 * starting values.
 */
#include "framework/services/tests/testmodule/modulerecorder.h"

namespace Quelmarsh::TestModule
{

// Repeats the member initialisers of the struct by hand, so a new field or another default has to
// be entered here too.
void ModuleRecorder::reset()
{
    refuseEntry = false;
    offerFactory3 = true;
    factoryFlags = 0;
    classCount = 1;
    bundleEntryCalls = 0;
    bundleExitCalls = 0;
    getFactoryCalls = 0;
    setHostContextCalls = 0;
    liveFactories = 0;
    liveInstances = 0;
    bundleHandle = nullptr;
    hostContext = nullptr;
}

ModuleRecorder& moduleRecorder()
{
    static ModuleRecorder recorder;
    return recorder;
}

} // namespace Quelmarsh::TestModule
