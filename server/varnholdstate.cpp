#include "server/varnholdstate.h"

namespace Quelmarsh::Zentrome
{

namespace
{

// The lock and the state an operation runs on, let go together: the state first,
// then the lock.
struct PinnedState
{
    explicit PinnedState(Base::Thread::FLock& lock) : guard(lock) {}
    Base::Thread::FGuard guard;
    std::shared_ptr<IZentromeState> state;
};

} // namespace

VarnholdState::VarnholdState() : current(std::make_shared<StateNull>())
{
    current->setOwner(this);
}

std::shared_ptr<IZentromeState> VarnholdState::delegate()
{
    auto pinned = std::make_shared<PinnedState>(lock);
    pinned->state = current;
    IZentromeState* state = pinned->state.get();
    return std::shared_ptr<IZentromeState>(std::move(pinned), state);
}

void VarnholdState::setState(std::shared_ptr<IZentromeState> next)
{
    Base::Thread::FGuard guard(lock);
    current = std::move(next);
}

const char8* VarnholdState::name()
{
    return delegate()->name();
}

} // namespace Quelmarsh::Zentrome
