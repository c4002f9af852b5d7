#include "client/facade/plugin.h"

#include "base/flock.h"
#include "base/onetimeprocedure.h"
#include "client/facade/idletimers.h"
#include "client/facade/nullservice.h"
#include "client/facade/varn.h"

#include <map>

namespace Quelmarsh::Obrinet
{

namespace
{

struct InstanceCounts
{
    int32 initializations = 0;
    int32 terminations = 0;

    bool isLive() const { return initializations != 0 && initializations != terminations; }
};

// The process's instances under one lock: the counter hands out instance numbers,
// starting at 0 (its first value is -1); entries are made on first touch, never
// removed.
struct InstanceTable
{
    Base::Thread::FLock lock{"FLock"};
    int32 counter = -1;
    std::map<int32, InstanceCounts> instances;
};

InstanceTable& instanceTable()
{
    static InstanceTable table;
    return table;
}

int32 takeInstanceNumber()
{
    InstanceTable& table = instanceTable();
    const Base::Thread::FGuard guard(table.lock);
    const int32 number = ++table.counter;
    table.instances[number];
    return number;
}

} // namespace

FUnknown* Plugin::create(void*)
{
    return static_cast<IPluginBase*>(new Plugin);
}

Plugin::Plugin() : number(takeInstanceNumber()) {}

Plugin::~Plugin()
{
    if (facade) facade->release();
    if (fallback) fallback->release();
}

tresult Plugin::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IPluginBase::iid)
    {
        addRef();
        *object = static_cast<IPluginBase*>(this);
        return kResultOk;
    }
    if (interfaceId == QmMedia::IVarnhold::iid)
    {
        QmMedia::IVarnhold* library = getVarnhold();
        *object = library;
        if (!library) return kNoInterface;
        library->addRef();
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

tresult Plugin::initialize(FUnknown* context)
{
    hostContext = context;
    OneTimeProcedure::reset();
    InstanceTable& table = instanceTable();
    const Base::Thread::FGuard guard(table.lock);
    ++table.instances[number].initializations;
    return kResultOk;
}

QmMedia::IVarnhold* Plugin::getVarnhold()
{
    const std::lock_guard creating(facadeMutex);
    if (fallback) return fallback;
    {
        InstanceTable& table = instanceTable();
        const Base::Thread::FGuard guard(table.lock);
        if (!table.instances[number].isLive()) return nullptr;
    }
    if (!facade)
    {
        // Registry, server start and connection: up to 28 seconds, outside the table's lock.
        Varn* made = Varn::create(hostContext);
        if (!made->isConnected())
        {
            made->release();
            fallback = new QmMedia::NullService;
            return fallback;
        }
        facade = made;
    }
    return facade;
}

tresult Plugin::terminate()
{
    InstanceTable& table = instanceTable();
    bool evened = false;
    {
        const Base::Thread::FGuard guard(table.lock);
        InstanceCounts& counts = table.instances[number];
        // A terminate without an initialisation left to end would make the instance
        // live again; it is not counted.
        if (counts.isLive()) ++counts.terminations;
        evened = counts.initializations == counts.terminations;
    }
    {
        const std::lock_guard creating(facadeMutex);
        if (facade && evened)
        {
            facade->end();
            facade->release();
            facade = nullptr;
        }
        if (fallback)
        {
            fallback->release();
            fallback = nullptr;
        }
    }
    {
        const Base::Thread::FGuard guard(table.lock);
        for (const auto& [instance, counts] : table.instances)
            if (counts.terminations < counts.initializations) return kResultFalse;
    }
    // The host is done with the module, which it may unload now: nothing of it may stay
    // in the host's idle loop (an alert still due is dropped).
    cancelPlatformTimers();
    return kResultOk;
}

} // namespace Quelmarsh::Obrinet
