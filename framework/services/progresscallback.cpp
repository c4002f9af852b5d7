#include "framework/services/progresscallback.h"

#include <atomic>

namespace Quelmarsh
{

namespace
{

// Set on one thread and called on those that report progress.
std::atomic<ProgressCallback> progressCallback{nullptr};

} // namespace

void setProgressCallback(ProgressCallback callback)
{
    progressCallback.store(callback);
}

ProgressCallback getProgressCallback()
{
    return progressCallback.load();
}

int32 callProgressCallback()
{
    ProgressCallback callback = progressCallback.load();
    return callback ? callback() : 0;
}

} // namespace Quelmarsh
