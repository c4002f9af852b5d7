#pragma once

#include "base/flock.h"
#include "server/zentromestate.h"

#include <memory>

namespace Quelmarsh::Zentrome
{

// One client's life holder: born in StateNull, it passes every event and query to its
// current state. The holder's recursive lock is held from the moment an operation
// picks the current state until it returns, so events from the receive loop and the
// health monitor never interleave, and a transition made inside an event takes the
// lock again. The replaced state lives until that event has returned. The holder is
// never refused anything and writes no log.
class VarnholdState final : public IZentromeState
{
public:
    VarnholdState();

    // The current state, with the holder's lock held and the state kept alive until
    // the answer is let go. Hold it only for one call on the calling thread.
    std::shared_ptr<IZentromeState> delegate() override;
    void setOwner(IZentromeState*) override {}
    void setState(std::shared_ptr<IZentromeState> next) override;
    const char8* name() override;

private:
    Base::Thread::FLock lock{"FLock"};
    std::shared_ptr<IZentromeState> current;
};

} // namespace Quelmarsh::Zentrome
