/*
 * Turns the media lists of a query's lookups into byte blocks and gives them out in order of
 * arrival. onResult appends at the back and takeResult moves from the front, both under
 * resultLock. Cancel hooks stay referenced from addCancelHook until removeCancelHook or the
 * destructor gives the reference back.
 */
#include "server/backendreceiver.h"

#include "base/iptr.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"

#include <algorithm>

namespace Quelmarsh::Zentrome
{

BackendReceiver::BackendReceiver(MediaIO::IMediaListSerializer* serializer, uint64 ownerId)
    : serializer(serializer), ownerId(ownerId)
{
}

BackendReceiver::~BackendReceiver()
{
    for (QmMedia::IMediaReceiverCancelHook* hook : cancelHooks)
        hook->release();
}

void BackendReceiver::onResult(QmMedia::ITList<QmMedia::IMedium>* results)
{
    if (!results) return;
    // From here each return releases the list, the early one included.
    const auto list = owned(results);
    if (list->size() == 0 || !serializer) return;

    // Encoding fills a local block before the lock is taken, so a slow list holds up neither
    // takeResult nor other lookups.
    Structures::Int8List bytes;
    const auto stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    serializer->writeBinary(list.get(), stream.get());
    Base::Thread::FGuard guard(resultLock);
    this->results.push_back(std::move(bytes));
}

bool BackendReceiver::takeResult(Structures::Int8List& bytes)
{
    Base::Thread::FGuard guard(resultLock);
    if (results.empty()) return false;
    bytes = std::move(results.front());
    results.pop_front();
    return true;
}

void BackendReceiver::onLookupIncomplete(const char8* reason)
{
    Base::Thread::FGuard guard(resultLock);
    incomplete = reason ? reason : "";
}

std::string BackendReceiver::incompleteReason()
{
    Base::Thread::FGuard guard(resultLock);
    return incomplete;
}

void BackendReceiver::addCancelHook(QmMedia::IMediaReceiverCancelHook* hook)
{
    if (!hook) return;
    hook->addRef();
    Base::Thread::FGuard guard(hookLock);
    cancelHooks.push_back(hook);
}

void BackendReceiver::removeCancelHook(QmMedia::IMediaReceiverCancelHook* hook)
{
    {
        Base::Thread::FGuard guard(hookLock);
        // Takes out one entry: a hook added twice needs two removals, matching its two references.
        const auto found = std::find(cancelHooks.begin(), cancelHooks.end(), hook);
        if (found == cancelHooks.end()) return;
        cancelHooks.erase(found);
    }
    // Released outside the lock: the last release runs the hook's own code.
    hook->release();
}

} // namespace Quelmarsh::Zentrome
