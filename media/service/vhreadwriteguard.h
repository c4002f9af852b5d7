#pragma once

#include "base/frwlock.h"
#include "media/service/ivarnholdprivate.h"

namespace Quelmarsh::QmMedia
{

// Holds a read-write lock for its whole life: for writing or for reading, and lets it
// go the same way when deleted.
class VHReadWriteGuard final : public MediaService::IVarnholdPrivate::IGuard
{
public:
    VHReadWriteGuard(Base::Thread::FRwLock& lock, bool write);
    ~VHReadWriteGuard() override;
    VHReadWriteGuard(const VHReadWriteGuard&) = delete;
    VHReadWriteGuard& operator=(const VHReadWriteGuard&) = delete;

private:
    Base::Thread::FRwLock& held;
    const bool writing;
};

} // namespace Quelmarsh::QmMedia
