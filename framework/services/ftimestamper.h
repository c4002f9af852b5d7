#pragma once

#include "base/fobject.h"
#include "framework/services/itimestamper.h"

#include <atomic>

namespace Quelmarsh
{

// A producer's time stamper over a ring of its own. Used by one producer thread;
// the logger thread reads its name, ring and indent.
class FTimeStamper : public FObject, public ITimeStamper
{
public:
    QM_DECLARE_CLASS(FTimeStamper, FObject)

    // The name is borrowed: it must outlive the stamper. Takes over the caller's
    // reference to the ring.
    FTimeStamper(const char8* name, IHighPerformanceRingBuffer* ring);
    ~FTimeStamper() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    bool stamp() override;
    bool stampText(const char8* text) override;
    IHighPerformanceRingBuffer* getRingBuffer() override { return ring; }
    const char8* getName() override { return name; }
    void setIndent(int32 level) override { indent.store(level, std::memory_order_relaxed); }
    int32 getIndent() override { return indent.load(std::memory_order_relaxed); }

private:
    const char8* name;
    IHighPerformanceRingBuffer* ring;
    std::atomic<int32> indent{0};
};

} // namespace Quelmarsh
