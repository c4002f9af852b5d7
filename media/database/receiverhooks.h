#pragma once

#include "base/fobject.h"
#include "base/iptr.h"
#include "media/model/imediareceiver.h"

namespace Quelmarsh::Sqlite
{
class Connection;
class Statement;
} // namespace Quelmarsh::Sqlite

namespace Quelmarsh::QmMedia::MediaService
{

// Both hooks live on the stack of one query with their count at 1; a receiver that
// calls onCancel from another thread must not call it any more once removeCancelHook
// has returned.

// Guards a whole lookup: a cancel interrupts the lookup's connection, and the end of
// the guard unregisters it and tells the receiver that the query is done.
class MediaReceiverLookupGuard : public FObject, public IMediaReceiverCancelHook
{
public:
    QM_DECLARE_CLASS(MediaReceiverLookupGuard, FObject)

    // Registers with the receiver (when there is a connection to interrupt).
    MediaReceiverLookupGuard(Sqlite::Connection* connection, IMediaReceiver* receiver);
    // removeCancelHook (when registered), then setDone.
    ~MediaReceiverLookupGuard() override;
    MediaReceiverLookupGuard(const MediaReceiverLookupGuard&) = delete;
    MediaReceiverLookupGuard& operator=(const MediaReceiverLookupGuard&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    void onCancel() override;

private:
    Sqlite::Connection* connection;
    IPtr<IMediaReceiver> receiver;
};

// Guards one running statement: a cancel interrupts the statement's connection.
// Registered when made, unregistered at its end.
class QueryCancelAutoHook : public FObject, public IMediaReceiverCancelHook
{
public:
    QM_DECLARE_CLASS(QueryCancelAutoHook, FObject)

    // A null receiver makes a hook that registers nowhere.
    QueryCancelAutoHook(Sqlite::Statement& statement, IMediaReceiver* receiver);
    ~QueryCancelAutoHook() override;
    QueryCancelAutoHook(const QueryCancelAutoHook&) = delete;
    QueryCancelAutoHook& operator=(const QueryCancelAutoHook&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    void onCancel() override;

private:
    Sqlite::Statement& statement;
    IPtr<IMediaReceiver> receiver;
};

// The receiver behind a request's member, with a reference, or null.
IPtr<IMediaReceiver> receiverOf(FUnknown* member);
// Whether a receiver stops the query: cancelled or full.
bool receiverStops(IMediaReceiver* receiver);

} // namespace Quelmarsh::QmMedia::MediaService
