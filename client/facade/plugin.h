#pragma once

#include "base/fobject.h"
#include "framework/services/ipluginfactory.h"

#include <mutex>

namespace Quelmarsh::QmMedia
{
class IVarnhold;
class NullService;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Obrinet
{

class Varn;

// The one object the client module's factory makes (class "Obrinet", category
// "Service Client"). A host initialises it with its host context, asks it for
// IVarnhold and terminates it. The first request of a live instance makes the facade;
// when the facade cannot reach the server the instance hands out the do-nothing
// fallback instead, until its next terminate.
//
// The process keeps a table of instances with how often each was initialised and
// terminated; an instance is live while its initialisations outnumber its
// terminations. The terminate that evens the counts ends the facade; a terminate of
// an instance that is not live is not counted. terminate answers 1 while any instance
// of the process is still live, else 0.
//
// A second thread that asks for IVarnhold while the first one is making the facade
// (which can take the connection's 28 seconds) waits for it and gets the same one.
//
// Its class name stays "FObject": only queryInterface is its own.
class Plugin final : public FObject, public IPluginBase
{
public:
    // {4C1E88F9-8827-4A20-A537-96A786937B20}
    static constexpr FUID kClassId{0x4C1E88F9, 0x88274A20, 0xA53796A7, 0x86937B20};

    // The factory's create function: a new object as FUnknown, with one reference.
    static FUnknown* create(void* context);

    Plugin();
    ~Plugin() override;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // IPluginBase, FObject (FUnknown, IDependent and FObject) and IVarnhold.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // The fallback's or the facade's media library, made on the first request of a
    // live instance; null while the instance is not live. No reference for the caller.
    QmMedia::IVarnhold* getVarnhold();

    int32 instanceNumber() const { return number; }

private:
    const int32 number;
    FUnknown* hostContext = nullptr; // not held

    // Guards the facade and the fallback, and holds a second asker back while the
    // first one makes the facade.
    std::mutex facadeMutex;
    Varn* facade = nullptr;                   // one reference
    QmMedia::NullService* fallback = nullptr; // one reference
};

} // namespace Quelmarsh::Obrinet
