/*
 * Turns each proxy method into a remote call that carries the method's table index and copies of
 * its arguments. A method passes its name and arguments to invokeRemote, which looks up the index,
 * fills the call and creates a promise shared with the answer handler. The call is then queued or
 * added to the open bulk, and the caller gets the future without waiting for the answer. Later the
 * handler checks the answer's type, stores the value and completes the promise. The remote types
 * must be registered before the first call, which the constructor sees to.
 */
#include "remote/rvarn.h"

#include "core/typeregistry.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/messageview.h"
#include "ipc/dataobjects/remotemessages.h"
#include "ipc/dataobjects/thensend.h"
#include "remote/remoteinterface.h"
#include "remote/wiretypes.h"
#include "system/threading/futureimpl.h"

#include <type_traits>

namespace Quelmarsh::Zentrome
{
namespace
{

using DTOIPC::Result;

// A new value of the argument's wire type holding a copy of it.
template <class T>
Core::AnyObject argumentValue(const T& argument)
{
    // setFrom receives an untyped address here, so wireTypeOf<T> has to name the registered type
    // that describes exactly T.
    Core::AnyObject value = Core::AnyObject::create(Core::TypeRegistry::instance().lookup(wireTypeOf<T>()));
    value.setFrom(&argument);
    return value;
}

// Completes the promise from a remote response (see the class comment); any other answer
// is not handled and leaves the promise to its holders.
template <class R>
DTOIPC::Handler answerHandler(IPtr<Threading::Detail::FuturePromiseImpl<R>> promise)
{
    // The handler holds its own share of the promise, which keeps it alive after invokeRemote
    // returns.
    return [promise](Core::AnyObject&, Core::AnyObject& answer)
    {
        const auto* response = DTOIPC::messageAs<DTOIPC::RemoteResponse>(answer, "DTOIPC::Remote::Response");
        if (!response) return Result::kNotHandled;
        if constexpr (std::is_void_v<R>)
        {
            promise->complete();
            return Result::kHandled;
        }
        else
        {
            const Core::AnyObject& value = response->value;
            // The name check has to come first, as the cast below relies on it. If a bool is
            // expected and a record arrives, nothing is copied, the future completes with the
            // promise's initial value and the handler reports kFailed.
            const bool answered = DTOIPC::holdsValue(value) && value.type()->fullName() == wireTypeOf<R>();
            // Stored before complete, so that whoever waits on the future finds the value in
            // place.
            if (answered) promise->value() = *static_cast<const R*>(value.value());
            promise->complete();
            return answered ? Result::kHandled : Result::kFailed;
        }
    };
}

} // namespace

// The comma expression runs the registration before the base class is built and then passes the
// binding on.
RVarn::RVarn(const DTOIPC::RemoteBinding& binding) : RemoteObjectBase((registerRemoteTypes(), binding)) {}

// The name is the link to the method table, so a method added to this class needs a row of the
// same name in methodTable; the lookup result is used without a check. R and the argument types
// have to match that row as well.
template <class R, class... A>
Future<R> RVarn::invokeRemote(const char* method, const A&... arguments)
{
    // The table names every method of this class.
    const Core::FunctionEntry& entry = *remoteMethods().findByNameText(method);
    DTOIPC::RemoteCall call;
    call.objectId = objectId();
    // The index, not the name, goes into the call, so client and server need the same table order.
    call.method = entry.index;
    call.argCount = uint8(entry.function->signature & 0xFF);
    // The fold below runs left to right, so for include the uri lands in args[0] and the flags in
    // args[1]. Without arguments it does nothing.
    std::size_t slot = 0;
    ((call.args[slot++] = argumentValue(arguments)), ...);

    const auto promise = owned(Threading::Detail::FuturePromiseImpl<R>::create());
    auto future = Future<R>::adopt(promise->getFuture());
    const Core::TypeInfo* callType = Core::TypeRegistry::instance().lookup("DTOIPC::Remote::Call");
    // The contents move into a heap object that the AnyObject takes over, so the local call must
    // not be used after this.
    dispatch(Core::AnyObject::adopt(callType, new DTOIPC::RemoteCall(std::move(call))),
             answerHandler<R>(promise));
    return future;
}

void RVarn::dispatch(Core::AnyObject call, DTOIPC::Handler answerHandler)
{
    // Call and handler enter the bulk together, one of each, so that the two sequences stay in
    // step.
    if (isBulkOpen())
    {
        addBulkCall(std::move(call));
        addBulkHandler(std::move(answerHandler));
        return;
    }
    push(DTOIPC::Net::thenSend(client(), std::move(call)), std::move(answerHandler));
}

Future<void> RVarn::defineGroup(const Core::String& groupId, const EncodedString& groupName)
{
    return invokeRemote<void>("defineGroup", groupId, groupName);
}
Future<void> RVarn::groupTag(const Core::String& groupId, const Core::String& attrId)
{
    return invokeRemote<void>("groupTag", groupId, attrId);
}
// False may be the service's own answer or mean that no bool came back; the future's value alone
// does not tell them apart.
Future<bool> RVarn::registerAttribute(const RawAttributeRecord& record)
{
    return invokeRemote<bool>("registerAttribute", record);
}
// With no arguments the signature 0x0B00 gives a count of 0, and no slot is filled.
Future<void> RVarn::onContentInitStart()
{
    return invokeRemote<void>("onContentInitStart");
}
Future<void> RVarn::onContentInitEnd()
{
    return invokeRemote<void>("onContentInitEnd");
}
Future<void> RVarn::neverHide(const EncodedString& uri)
{
    return invokeRemote<void>("neverHide", uri);
}
Future<void> RVarn::registerArchive(const EncodedString& uri)
{
    return invokeRemote<void>("registerArchive", uri);
}
Future<void> RVarn::performServiceTasks()
{
    return invokeRemote<void>("performServiceTasks");
}
Future<void> RVarn::importMetaData(const ContentArchive& archive)
{
    return invokeRemote<void>("importMetaData", archive);
}
Future<void> RVarn::include(const EncodedString& uri, int64 flags)
{
    return invokeRemote<void>("include", uri, flags);
}
Future<bool> RVarn::finishCommit(bool forceShutdown)
{
    return invokeRemote<bool>("finishCommit", forceShutdown);
}
Future<bool> RVarn::terminate(bool startupInterrupted)
{
    return invokeRemote<bool>("terminate", startupInterrupted);
}
Future<ResultArgs> RVarn::triggerLookupAndScan(const ScanArgs& query)
{
    return invokeRemote<ResultArgs>("triggerLookupAndScan", query);
}
Future<ResultArgs> RVarn::getResults(const ScanArgs& query)
{
    return invokeRemote<ResultArgs>("getResults", query);
}
Future<void> RVarn::addClient(int64 clientId)
{
    return invokeRemote<void>("addClient", clientId);
}
Future<void> RVarn::removeClient(int64 clientId)
{
    return invokeRemote<void>("removeClient", clientId);
}
Future<ResultArgs> RVarn::getMessage()
{
    return invokeRemote<ResultArgs>("getMessage");
}
Future<ResultArgs> RVarn::getScanState(const EncodedString& path)
{
    return invokeRemote<ResultArgs>("getScanState", path);
}
Future<ResultArgs> RVarn::getScanStateStat(const EncodedString& paths)
{
    return invokeRemote<ResultArgs>("getScanStateStat", paths);
}
Future<ResultArgs> RVarn::getScanStateList(const EncodedString& paths)
{
    return invokeRemote<ResultArgs>("getScanStateList", paths);
}
Future<void> RVarn::remove(const EncodedString& uri, int64 flags)
{
    return invokeRemote<void>("remove", uri, flags);
}
Future<ResultArgs> RVarn::collectValues(const CollectArgs& request)
{
    return invokeRemote<ResultArgs>("collectValues", request);
}
Future<void> RVarn::scheduleCommit(const EncodedString& paths)
{
    return invokeRemote<void>("scheduleCommit", paths);
}
Future<void> RVarn::updateMedium(int64 mediaId, const Structures::Int8List& data)
{
    return invokeRemote<void>("updateMedium", mediaId, data);
}
Future<RawAttributeRecord> RVarn::getRawAttributeRecord(const Core::String& attrId)
{
    return invokeRemote<RawAttributeRecord>("getRawAttributeRecord", attrId);
}
Future<void> RVarn::fsMonWatchPath(const EncodedString& uri, int64 flags)
{
    return invokeRemote<void>("fsMonWatchPath", uri, flags);
}
Future<void> RVarn::fsMonUnWatchPath(const EncodedString& uri)
{
    return invokeRemote<void>("fsMonUnWatchPath", uri);
}
Future<ResultArgs> RVarn::externalDatabaseMounted(const EncodedString& path)
{
    return invokeRemote<ResultArgs>("externalDatabaseMounted", path);
}
Future<ResultArgs> RVarn::externalDatabaseExist(const EncodedString& path)
{
    return invokeRemote<ResultArgs>("externalDatabaseExist", path);
}
Future<ResultArgs> RVarn::createDatabasePartition(const EncodedString& path, int64 value)
{
    return invokeRemote<ResultArgs>("createDatabasePartition", path, value);
}
Future<ResultArgs> RVarn::removeDatabasePartition(const EncodedString& path, int64 value)
{
    return invokeRemote<ResultArgs>("removeDatabasePartition", path, value);
}
Future<RawAttributeRecord> RVarn::prepareNewUserAttribute(const RawAttributeRecord& record)
{
    return invokeRemote<RawAttributeRecord>("prepareNewUserAttribute", record);
}
Future<ResultArgs> RVarn::addUserAttribute(const RawAttributeRecord& record)
{
    return invokeRemote<ResultArgs>("addUserAttribute", record);
}
Future<ResultArgs> RVarn::removeUserAttribute(const Core::String& attrId)
{
    return invokeRemote<ResultArgs>("removeUserAttribute", attrId);
}
Future<RawAttributeRecord> RVarn::getUserAttribute(const Core::String& attrId)
{
    return invokeRemote<RawAttributeRecord>("getUserAttribute", attrId);
}
Future<ResultArgs> RVarn::configure(const EncodedString& text)
{
    return invokeRemote<ResultArgs>("configure", text);
}
// The list travels as one argument of one call, so a single bool answers for the whole list.
Future<bool> RVarn::registerAttributeList(const RawAttributeRecordList& records)
{
    return invokeRemote<bool>("registerAttributeList", records);
}
Future<void> RVarn::neverHideList(const EncodedStringList& uris)
{
    return invokeRemote<void>("neverHideList", uris);
}
Future<void> RVarn::importMetaDataList(const ContentArchiveList& archives)
{
    return invokeRemote<void>("importMetaDataList", archives);
}
Future<void> RVarn::includeList(const IncludeArgsList& includes)
{
    return invokeRemote<void>("includeList", includes);
}
// This is the last row of methodTable; adding a new method after it keeps the positions of the
// others.
Future<ResultArgs> RVarn::lookupMedium(const EncodedString& uri)
{
    return invokeRemote<ResultArgs>("lookupMedium", uri);
}

} // namespace Quelmarsh::Zentrome
