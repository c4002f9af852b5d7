#pragma once

#include "base/funknownimpl.h"
#include "media/service/ivarnholdobserver.h"

namespace Quelmarsh::Zentrome
{

class MediaBackend;

// The backend's observer of the media service, registered as "BackendImp-Observer":
// it turns the service's notices into messages of the message queue, keeps the
// process's user-attribute table, and answers the service's question whether the
// clients' content set-ups have been replayed.
//
// Threads: the notices arrive on the service's writer, scanner and lookup threads. The
// observer holds no lock of its own; the queue, the set-up records, the table and the
// backend's maps lock themselves.
class VarnholdObserver final : public FUnknownImpl::ImplementsImpl<QmMedia::IVarnholdObserver,
                                                                   QmMedia::IVarnholdServerBackendCallbacks>
{
public:
    // The message kinds of the notices the observer passes on (on the observer bit).
    static constexpr int64 kWriterQueueMessage = 0x20 | 3;
    static constexpr int64 kCommitQueueMessage = 0x20 | 4;
    static constexpr int64 kScanQueueMessage = 0x20 | 6;
    static constexpr int64 kUserAttributeRemovedMessage = 0x20 | 10;
    static constexpr int64 kUserAttributeRenamedMessage = 0x20 | 11;

    // The backend is borrowed: it owns the observer.
    explicit VarnholdObserver(MediaBackend* backend) : backend(backend) {}

    void onWorkDone(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* changes) override;
    void onWriterQueueChanged(int32 count) override;
    void onCommitQueueChanged(int32 count) override;
    void onScanQueueChanged(bool busy) override;
    void onSetScanState(QmMedia::ITConstList<QmMedia::IPathState>* changed) override;
    void onUserAttributeRegistered(QmMedia::IUserAttribute* attribute) override;
    void onUserAttributeRemoved(QmMedia::IUserAttribute* attribute) override;
    void onUserAttributeRenamed(QmMedia::IUserAttribute* attribute) override;

    // kResultTrue once nothing is left to replay, kResultFalse while a replay was queued.
    tresult clientContentImport() override;

private:
    ~VarnholdObserver() override = default;

    MediaBackend* const backend;
};

} // namespace Quelmarsh::Zentrome
