/*
 * Ties the cancel signal of a media receiver to SQLite: a guard registers itself as cancel hook
 * while it lives, and a cancel interrupts the connection so that its running statement ends early.
 * The guards hold a reference to the receiver but not to the connection or statement, which must
 * outlive them.
 */
#include "media/database/receiverhooks.h"

#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitestatement.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

tresult queryHook(FObject& object, IMediaReceiverCancelHook* hook, const FUID& interfaceId, void** out)
{
    if (out && interfaceId == IMediaReceiverCancelHook::iid)
    {
        hook->addRef();
        *out = hook;
        return kResultOk;
    }
    // The qualified call bypasses the virtual override, which would lead straight back here.
    return object.FObject::queryInterface(interfaceId, out);
}

} // namespace

MediaReceiverLookupGuard::MediaReceiverLookupGuard(Sqlite::Connection* connection, IMediaReceiver* receiver)
    : connection(connection), receiver(receiver)
{
    if (connection && receiver) receiver->addCancelHook(this);
}

MediaReceiverLookupGuard::~MediaReceiverLookupGuard()
{
    if (!receiver) return;
    // Tests the same condition as the constructor, so only a registered hook is removed. setDone
    // follows even without a connection, so the receiver still learns of the end.
    if (connection) receiver->removeCancelHook(this);
    receiver->setDone();
}

tresult MediaReceiverLookupGuard::queryInterface(const FUID& interfaceId, void** object)
{
    return queryHook(*this, this, interfaceId, object);
}

void MediaReceiverLookupGuard::onCancel()
{
    if (connection) connection->interrupt();
}

QueryCancelAutoHook::QueryCancelAutoHook(Sqlite::Statement& statement, IMediaReceiver* receiver)
    : statement(statement), receiver(receiver)
{
    if (receiver) receiver->addCancelHook(this);
}

QueryCancelAutoHook::~QueryCancelAutoHook()
{
    if (receiver) receiver->removeCancelHook(this);
}

tresult QueryCancelAutoHook::queryInterface(const FUID& interfaceId, void** object)
{
    return queryHook(*this, this, interfaceId, object);
}

void QueryCancelAutoHook::onCancel()
{
    if (Sqlite::Connection* connection = statement.getConnection()) connection->interrupt();
}

IPtr<IMediaReceiver> receiverOf(FUnknown* member)
{
    return owned(queryInterfaceOf<IMediaReceiver>(member));
}

bool receiverStops(IMediaReceiver* receiver)
{
    // The receiver must not be null here.
    return receiver->isCanceled() || receiver->isFull();
}

} // namespace Quelmarsh::QmMedia::MediaService
