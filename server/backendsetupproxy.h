#pragma once

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "media/service/ivarnholdsetup.h"

namespace Quelmarsh::Zentrome::BackendImp
{

// Stands between the media-library module and the media service's set-up: every call
// goes to the service's set-up and answers its answer. registerArchive alone also goes,
// first, to the module's own set-up when there is one; that answer is ignored.
class VarnholdBackendSetupProxy final : public FUnknownImpl::ImplementsImpl<QmMedia::IVarnholdSetup>
{
public:
    // Holds a reference to the target; the second target is borrowed and may be null.
    VarnholdBackendSetupProxy(QmMedia::IVarnholdSetup* target, QmMedia::IVarnholdSetup* secondTarget);

    tresult setConfiguration(QmMedia::IAttributes* configuration) override;
    void initialize(ILogWriter* logWriter) override;
    void setHostClasses(FUnknown* hostClasses) override;
    void setMediaRegistry(QmMedia::IMediumFactory* registry) override;
    void setSuppressScanningWhenNoClient(bool on) override;
    void setScanUnknownFileTypes(bool on) override;
    void groupTag(const char8* groupId, const char8* attributeId) override;
    void defineGroup(const char8* groupId, const char16* displayName) override;
    tresult registerAttribute(const char8* attributeId, const char16* displayName, int32 type,
                              int16 precision, uint32 flags,
                              QmMedia::IAttributeValueConverter* converter) override;
    void registerArchive(IPath* archivePath) override;

private:
    ~VarnholdBackendSetupProxy() override = default;

    const IPtr<QmMedia::IVarnholdSetup> target;
    QmMedia::IVarnholdSetup* const secondTarget;
};

} // namespace Quelmarsh::Zentrome::BackendImp

namespace Quelmarsh::Zentrome
{

// A new proxy (one reference for the caller) over the media service's set-up and the
// module's own set-up (borrowed, may be null); none once the backend accessors are on,
// since the proxy is made once, during the backend's set-up, before they are.
QmMedia::IVarnholdSetup* makeBackendSetupProxy(QmMedia::IVarnholdSetup* librarySetup);

} // namespace Quelmarsh::Zentrome
