/*
 * Takes in what the host gives the service, namely its configuration, its classes and the media
 * registry, and tells the state machine as each one arrives. Passing null for the host classes or
 * the registry means withdrawal and starts the termination under the write side of the shutdown
 * lock. The remaining methods read these settings back, translate texts through the host and pass
 * status texts to the observers.
 */
#include "media/service/varnholdprivate.h"

#include "base/fstring.h"
#include "framework/services/fmessenger.h"
#include "framework/services/itranslator.h"
#include "framework/services/logentry.h"
#include "media/model/iattributes.h"
#include "media/service/hostservice.h"
#include "media/service/iplatform.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia
{

// Null clears the configuration without telling the state machine; the result is kResultOk either
// way.
tresult VarnholdPrivate::setConfiguration(IAttributes* newConfiguration)
{
    configuration = newConfiguration;
    if (newConfiguration) VarnholdState::instance().onConfigurationSet();
    return kResultOk;
}

// A null key asks only whether a configuration is set. Otherwise the value must be an integer
// other than 0: 2 gives true, while 0, a missing key or a value of another type gives false.
bool VarnholdPrivate::getConfigFlag(const char8* key)
{
    if (!configuration) return false;
    if (!key) return true;
    FVariant value;
    return configuration->get(key, value) == kResultOk && (value.getType() & FVariant::kInteger) &&
           value.getInt() != 0;
}

// Numbers are turned into text: the integer 12 gives "12" and the float 0.5 gives "0.500000". When
// the key is missing, text keeps what it held.
bool VarnholdPrivate::getConfigString(const char8* key, String& text)
{
    if (!key || !configuration) return false;
    FVariant value;
    if (configuration->get(key, value) != kResultOk) return false;
    switch (value.getKind())
    {
    case FVariant::kInteger:
        text.printf("%lld", static_cast<long long>(value.getInt()));
        return true;
    case FVariant::kFloat:
        text.printf("%f", value.getFloat());
        return true;
    default:
        return text.fromVariant(value);
    }
}

void VarnholdPrivate::setHostClasses(FUnknown* provider)
{
    logPrintf(logWriter, "VarnholdPrivate::setHostClasses ([0x%llx])\n",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(provider)));
    // Kept because the idle handler has to be removed from the old provider after the member has
    // already been overwritten.
    FUnknown* previous = hostClasses;
    hostClasses = provider;
    if (provider)
    {
        VarnholdState::instance().onHostClassAvailable();
        IPtr<IMessenger> hostMessenger = owned(queryInterfaceOf<IMessenger>(provider));
        // onIdle flushes gMessenger only while flushMessenger is set. When the host's messenger is
        // the very same object, the facade leaves the flushing out.
        if (hostMessenger && gMessenger && hostMessenger.get() == static_cast<IMessenger*>(gMessenger))
            flushMessenger = false;
        return;
    }
    // Done before the lock is taken, so the call into the host does not run under it.
    if (previous) removeIdleHandlerFrom(previous);
    // The write guard waits until every reader of the lock has left, so the termination starts
    // with no reader inside.
    Base::Thread::FWriteGuard guard(VarnholdInstance::shutdownLock);
    VarnholdState::instance().onTerminationStarted();
}

void VarnholdPrivate::setMediaRegistry(IMediumFactory* registry)
{
    mediaRegistry = registry;
    if (registry)
    {
        VarnholdState::instance().onMediaRegistryAvailable();
        return;
    }
    // The same wait as in setHostClasses: losing the registry ends the service just as losing the
    // host classes does.
    Base::Thread::FWriteGuard guard(VarnholdInstance::shutdownLock);
    VarnholdState::instance().onTerminationStarted();
}

void VarnholdPrivate::setScanUnknownFileTypes(bool on)
{
    scanUnknownFileTypes = on;
}

IMediumFactory* VarnholdPrivate::getMediaRegistry()
{
    return mediaRegistry;
}

FUnknown* VarnholdPrivate::getHostClasses()
{
    return hostClasses;
}

bool VarnholdPrivate::getScanUnknownFileTypes()
{
    return scanUnknownFileTypes;
}

// Falls back step by step: null gives an empty string, and a missing translator or a text it does
// not know gives the original text.
void VarnholdPrivate::translate(const char16* text, String& translated)
{
    if (!text)
    {
        translated = String();
        return;
    }
    IPtr<ITranslator> translator = hostService<ITranslator>(hostClasses);
    const char16* own = translator ? translator->translate(text) : nullptr;
    translated = String(own ? own : text);
}

VarnholdPrivateAttributes* VarnholdPrivate::getAttributes()
{
    return this;
}

void VarnholdPrivate::do_updateSplashText(const char16* status)
{
    if (!status) return;
    notifyObservers([status](IVarnholdObserver* observer) { observer->onStatusMessageAvailable(status); });
}

// The host removes the idle handler it was given when the content set-up ended.
void VarnholdPrivate::removeIdleHandlerFrom(FUnknown* provider)
{
    // The provider comes as a parameter because setHostClasses has already cleared the member when
    // it calls this.
    if (IPtr<IPlatform> platform = hostService<IPlatform>(provider)) platform->removeIdleHandler(this);
}

} // namespace Quelmarsh::QmMedia
