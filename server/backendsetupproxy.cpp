/*
 * Passes set-up calls on to the media service's set-up, and archive registrations to a second
 * set-up as well. makeBackendSetupProxy looks up the service's set-up and builds the proxy around
 * it. The proxy stores none of the arguments, so a call made without a target is lost and not
 * repeated later. Callers can notice this from the two methods that return a result; the others
 * give no sign.
 */
#include "server/backendsetupproxy.h"

#include "media/service/varnholdinstance.h"
#include "server/backendaccessors.h"

namespace Quelmarsh::Zentrome::BackendImp
{

VarnholdBackendSetupProxy::VarnholdBackendSetupProxy(QmMedia::IVarnholdSetup* target,
                                                     QmMedia::IVarnholdSetup* secondTarget)
    : target(target), secondTarget(secondTarget)
{
}

// Without a media service (it is terminating) a call does nothing and answers false.

tresult VarnholdBackendSetupProxy::setConfiguration(QmMedia::IAttributes* configuration)
{
    return target ? target->setConfiguration(configuration) : kResultFalse;
}

void VarnholdBackendSetupProxy::initialize(ILogWriter* logWriter)
{
    if (target) target->initialize(logWriter);
}

void VarnholdBackendSetupProxy::setHostClasses(FUnknown* hostClasses)
{
    if (target) target->setHostClasses(hostClasses);
}

void VarnholdBackendSetupProxy::setMediaRegistry(QmMedia::IMediumFactory* registry)
{
    if (target) target->setMediaRegistry(registry);
}

void VarnholdBackendSetupProxy::setSuppressScanningWhenNoClient(bool on)
{
    if (target) target->setSuppressScanningWhenNoClient(on);
}

void VarnholdBackendSetupProxy::setScanUnknownFileTypes(bool on)
{
    if (target) target->setScanUnknownFileTypes(on);
}

void VarnholdBackendSetupProxy::groupTag(const char8* groupId, const char8* attributeId)
{
    if (target) target->groupTag(groupId, attributeId);
}

void VarnholdBackendSetupProxy::defineGroup(const char8* groupId, const char16* displayName)
{
    if (target) target->defineGroup(groupId, displayName);
}

tresult VarnholdBackendSetupProxy::registerAttribute(const char8* attributeId, const char16* displayName,
                                                     int32 type, int16 precision, uint32 flags,
                                                     QmMedia::IAttributeValueConverter* converter)
{
    // The converter is passed straight through; the proxy takes no reference to it.
    return target ? target->registerAttribute(attributeId, displayName, type, precision, flags, converter)
                  : kResultFalse;
}

void VarnholdBackendSetupProxy::registerArchive(IPath* archivePath)
{
    // The two targets are tested separately, so an archive still reaches the second one when the
    // service's set-up is absent.
    if (secondTarget) secondTarget->registerArchive(archivePath);
    if (target) target->registerArchive(archivePath);
}

} // namespace Quelmarsh::Zentrome::BackendImp

namespace Quelmarsh::Zentrome
{

QmMedia::IVarnholdSetup* makeBackendSetupProxy(QmMedia::IVarnholdSetup* librarySetup)
{
    if (backendAccessorsEnabled()) return nullptr;
    // The local pointer adopts the reference from the query and drops it on return; the proxy's
    // own reference then keeps the set-up alive. If the query finds nothing, a proxy is still
    // made, with an empty target.
    const IPtr<QmMedia::IVarnholdSetup> serviceSetup =
        owned(queryInterfaceOf<QmMedia::IVarnholdSetup>(QmMedia::VarnholdInstance::getSetup()));
    return new BackendImp::VarnholdBackendSetupProxy(serviceSetup.get(), librarySetup);
}

} // namespace Quelmarsh::Zentrome
