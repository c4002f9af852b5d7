#pragma once

#include "base/fthread.h"

namespace Quelmarsh::QmMedia::MediaService
{

class ScanStates;

// Writes the scan states once, then deletes itself. It holds a reference to the
// instance that started it and saves it only while the service is active and still
// hands out that instance; otherwise it tells the instance that the save was skipped.
class ScanStatesSaverThread final : public Base::Thread::FThread
{
public:
    static constexpr const char8* kName = "VH Scan States Saver";

    // Starts a thread; false (nothing started, the instance told) when it cannot.
    static bool launch(ScanStates& states);

    int32 run() override;

private:
    explicit ScanStatesSaverThread(ScanStates& states);
    ~ScanStatesSaverThread() override;

    ScanStates& states;
};

} // namespace Quelmarsh::QmMedia::MediaService
