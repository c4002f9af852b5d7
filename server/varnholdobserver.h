#pragma once

#include "base/funknownimpl.h"
#include "media/service/ivarnholdobserver.h"

namespace Quelmarsh::Zentrome
{

class MediaBackend;

// The backend's observer of the media service, registered as "BackendImp-Observer".
// For now it reacts to no notice and its server-backend callback replays nothing: the
// messages it is to post and the content replay come with the backend's monitoring.
class VarnholdObserver final : public FUnknownImpl::ImplementsImpl<QmMedia::IVarnholdObserver,
                                                                   QmMedia::IVarnholdServerBackendCallbacks>
{
public:
    // The backend is borrowed: it owns the observer.
    explicit VarnholdObserver(MediaBackend* backend) : backend(backend) {}

    tresult clientContentImport() override { return kResultOk; }

private:
    ~VarnholdObserver() override = default;

    [[maybe_unused]] MediaBackend* const backend;
};

} // namespace Quelmarsh::Zentrome
