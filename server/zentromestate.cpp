/*
 * Carries out the transitions between client states: each builds the next state and passes it
 * through State::setState to the holder.
 */
#include "server/zentromestate.h"

namespace Quelmarsh::Zentrome
{

void State::setState(std::shared_ptr<IZentromeState> next)
{
    // Must come first, since the move below leaves next empty.
    next->setOwner(owner);
    if (owner) owner->setState(std::move(next));
}

void PostInitializeBase::terminate()
{
    moveTo<Terminating>();
}

void StateNull::connectClient()
{
    moveTo<StateInitialized>();
}

void StateInitialized::onContentInitStart()
{
    moveTo<FactorySetup>();
}

void FactorySetup::onContentInitEnd()
{
    moveTo<UserRuntime>();
}

} // namespace Quelmarsh::Zentrome
