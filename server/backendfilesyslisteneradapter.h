#pragma once

#include "base/funknownimpl.h"
#include "media/service/ifilesyslistener.h"

#include <functional>

namespace Quelmarsh::Zentrome
{

// The listener the backend registers with the media library's file-system monitor
// for the folders one client watches: it hands each change to the backend's callback,
// on the monitor's thread. The backend keeps at most one per client.
class BackendFileSysListenerAdapter final : public FUnknownImpl::ImplementsImpl<QmMedia::IFileSysListener>
{
public:
    using Callback = std::function<void(const QmMedia::FileSysChange&)>;

    BackendFileSysListenerAdapter(uint64 clientId, Callback callback)
        : clientId(clientId), callback(std::move(callback))
    {
    }

    uint64 getClientId() const { return clientId; }

    // Without a callback a change is dropped.
    void onFileSysChange(const QmMedia::FileSysChange& change) override
    {
        if (callback) callback(change);
    }

private:
    ~BackendFileSysListenerAdapter() override = default;

    const uint64 clientId;
    const Callback callback;
};

} // namespace Quelmarsh::Zentrome
