#pragma once

#include "base/ftypes.h"

#include <memory>

namespace Quelmarsh::Zentrome
{

// Where one client stands in its life, as the backend reports its calls. The holder
// (VarnholdState) and the states share this interface: the holder passes every event
// and query to its current state, which answers what it cares about; the rest is
// ignored. Nothing here refuses or alters a backend call.
//
// The first 21 operations take no argument and have one default body: pass the
// operation to delegate() and answer its answer; with no delegate an event does
// nothing and a query answers false. The reserved events keep the interface's order;
// nobody sends them.
class IZentromeState
{
public:
    virtual ~IZentromeState() = default;

    virtual void connectClient() { pass(&IZentromeState::connectClient); }
    virtual void reserved2() { pass(&IZentromeState::reserved2); }
    virtual bool isInitialized() { return pass(&IZentromeState::isInitialized); }
    virtual void defineGroup() { pass(&IZentromeState::defineGroup); }
    virtual void groupTag() { pass(&IZentromeState::groupTag); }
    virtual void registerAttribute() { pass(&IZentromeState::registerAttribute); }
    virtual void onContentInitStart() { pass(&IZentromeState::onContentInitStart); }
    virtual void performServiceTasks() { pass(&IZentromeState::performServiceTasks); }
    virtual bool isPostInitialize() { return pass(&IZentromeState::isPostInitialize); }
    virtual bool isPostBackendSetup() { return pass(&IZentromeState::isPostBackendSetup); }
    virtual void importMetaData() { pass(&IZentromeState::importMetaData); }
    virtual void factoryInclude() { pass(&IZentromeState::factoryInclude); }
    virtual void reserved13() { pass(&IZentromeState::reserved13); }
    virtual void reserved14() { pass(&IZentromeState::reserved14); }
    virtual void onContentInitEnd() { pass(&IZentromeState::onContentInitEnd); }
    virtual void reserved16() { pass(&IZentromeState::reserved16); }
    virtual bool isFactorySetupDone() { return pass(&IZentromeState::isFactorySetupDone); }
    virtual void include() { pass(&IZentromeState::include); }
    virtual void terminate() { pass(&IZentromeState::terminate); }
    virtual bool isTerminating() { return pass(&IZentromeState::isTerminating); }
    virtual void reserved21() { pass(&IZentromeState::reserved21); }

    // The state the operations above go to, or null. The answer keeps that state
    // alive (and, for the holder, its lock held) for as long as it is held.
    virtual std::shared_ptr<IZentromeState> delegate() = 0;
    // Tells a state which holder it belongs to.
    virtual void setOwner(IZentromeState* owner) = 0;
    // Replaces the current state with the next one.
    virtual void setState(std::shared_ptr<IZentromeState> next) = 0;
    virtual const char8* name() = 0;

private:
    template <class Result>
    Result pass(Result (IZentromeState::*operation)())
    {
        const std::shared_ptr<IZentromeState> next = delegate();
        if (!next) return Result();
        return ((*next).*operation)();
    }
};

// Common base of the states: no delegate, so every operation a state does not
// override is ignored. A transition builds the next state and hands it through
// setState to the holder. Events a state accepts without moving are left to the
// ignoring default.
class State : public IZentromeState
{
public:
    std::shared_ptr<IZentromeState> delegate() override { return nullptr; }
    void setOwner(IZentromeState* holder) override { owner = holder; }
    void setState(std::shared_ptr<IZentromeState> next) override;

protected:
    template <class Next>
    void moveTo()
    {
        setState(std::make_shared<Next>());
    }

private:
    IZentromeState* owner = nullptr; // the holder, not owned
};

class AliveBase : public State
{
};

// A client whose content set-up has started: initialised, set up, not terminating;
// terminate moves it to Terminating.
class PostInitializeBase : public AliveBase
{
public:
    bool isInitialized() override { return true; }
    bool isPostInitialize() override { return true; }
    bool isPostBackendSetup() override { return true; }
    bool isTerminating() override { return false; }
    void terminate() override;
};

class PostBackendSetupBase : public PostInitializeBase
{
};

class StateNull final : public State
{
public:
    void connectClient() override;
    const char8* name() override { return "StateNull"; }
};

class StateInitialized final : public AliveBase
{
public:
    bool isInitialized() override { return true; }
    void onContentInitStart() override;
    const char8* name() override { return "StateInitialized"; }
};

class FactorySetup final : public PostBackendSetupBase
{
public:
    void onContentInitEnd() override;
    const char8* name() override { return "FactorySetup"; }
};

class UserRuntime final : public PostBackendSetupBase
{
public:
    bool isFactorySetupDone() override { return true; }
    const char8* name() override { return "UserRuntime"; }
};

class Terminating final : public State
{
public:
    bool isTerminating() override { return true; }
    const char8* name() override { return "Terminating"; }
};

} // namespace Quelmarsh::Zentrome
