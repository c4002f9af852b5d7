#pragma once

#include "base/iptr.h"
#include "framework/services/fworkerthread.h"
#include "framework/services/ilogwriter.h"

namespace Quelmarsh::QmMedia::MediaService
{

class CollectWorkBase;

// A client's "VH Collect Values" thread: value collections, one after the other.
class CollectValuesThread : public FWorkerThread
{
public:
    explicit CollectValuesThread(const char8* name, ILogWriter* writer = nullptr);

    // Queues the item last.
    bool addWork(CollectWorkBase* item, void* data = nullptr);

protected:
    ~CollectValuesThread() override = default;

private:
    IPtr<ILogWriter> logWriter;
};

} // namespace Quelmarsh::QmMedia::MediaService
