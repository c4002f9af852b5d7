/*
 * Gathers the file paths of the media a lookup delivers, and lets another thread wait for its end.
 * onResult adds to the list, setDone or cancel wakes waitDone, and paths hands out a tidied copy.
 * Calls into media and hooks' onCancel are made without the lock, so they may call back into the
 * receiver.
 */
#include "client/testhost/collectingreceiver.h"

#include "base/fvariant.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "system/info/utf8text.h"

#include <algorithm>

namespace Quelmarsh::TestHost
{

std::string filePathOf(QmMedia::IMedium* medium)
{
    QmMedia::IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
    FVariant value;
    if (!attributes || attributes->get("FilePath", value) != kResultOk) return {};
    if (const char8* text = value.getString8()) return text;
    if (const char16* text = value.getString16()) return std::string(System::utf8OfUtf16(text));
    // The value holds neither kind of text, so it is asked for a path object. The query's
    // reference is released before the result is judged, which covers both outcomes.
    IPath* path = queryInterfaceOf<IPath>(value.getObject());
    if (!path) return {};
    char16 text[IPath::kPathBufferUnits] = {};
    const tresult read = path->getFullText(text);
    path->release();
    return read == kResultOk ? std::string(System::utf8OfUtf16(text)) : std::string();
}

CollectingReceiver::~CollectingReceiver()
{
    // Hooks still registered each hold the reference addCancelHook took.
    for (QmMedia::IMediaReceiverCancelHook* hook : hooks)
        hook->release();
}

void CollectingReceiver::onResult(QmMedia::ITList<QmMedia::IMedium>* results)
{
    if (!results) return;
    std::vector<std::string> found;
    for (int32 index = 0; index < results->size(); ++index)
    {
        const std::string path = filePathOf(results->at(index));
        if (!path.empty()) found.push_back(path);
    }
    // The receiver gives up the list's reference here, so everything needed from it has been
    // copied into found by now.
    results->release();
    const std::lock_guard lock(mutex);
    collected.insert(collected.end(), found.begin(), found.end());
}

void CollectingReceiver::onLookupIncomplete(const char8* reason)
{
    const std::lock_guard lock(mutex);
    incomplete = reason ? reason : "";
}

std::string CollectingReceiver::incompleteReason() const
{
    const std::lock_guard lock(mutex);
    return incomplete;
}

void CollectingReceiver::cancel()
{
    // The copy has its own references, so a hook that another thread removes meanwhile stays alive
    // until its call is over. Calling under the lock would deadlock a hook that removes itself, as
    // the mutex is not recursive.
    std::vector<QmMedia::IMediaReceiverCancelHook*> toCall;
    {
        const std::lock_guard lock(mutex);
        canceled = true;
        toCall = hooks;
        for (auto* hook : toCall)
            hook->addRef();
    }
    for (auto* hook : toCall)
    {
        hook->onCancel();
        hook->release();
    }
    changed.notify_all();
}

void CollectingReceiver::resume()
{
    const std::lock_guard lock(mutex);
    // done is left alone, and nobody is woken, since waitDone waits for flags to become true.
    canceled = false;
}

void CollectingReceiver::addPendingWork()
{
    const std::lock_guard lock(mutex);
    ++pendingWork;
}

void CollectingReceiver::removePendingWork()
{
    {
        const std::lock_guard lock(mutex);
        // The count stops at zero, so a surplus removal cannot make it negative.
        if (pendingWork > 0) --pendingWork;
    }
    changed.notify_all();
}

bool CollectingReceiver::isCanceled()
{
    const std::lock_guard lock(mutex);
    return canceled;
}

bool CollectingReceiver::hasPendingWork()
{
    const std::lock_guard lock(mutex);
    return pendingWork > 0;
}

void CollectingReceiver::addCancelHook(QmMedia::IMediaReceiverCancelHook* hook)
{
    if (!hook) return;
    hook->addRef();
    const std::lock_guard lock(mutex);
    hooks.push_back(hook);
}

void CollectingReceiver::removeCancelHook(QmMedia::IMediaReceiverCancelHook* hook)
{
    {
        const std::lock_guard lock(mutex);
        const auto found = std::find(hooks.begin(), hooks.end(), hook);
        // An unknown hook is not released, as no reference is held for it. One added twice has two
        // entries and needs two removals.
        if (found == hooks.end()) return;
        hooks.erase(found);
    }
    hook->release();
}

void CollectingReceiver::setDone()
{
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
}

bool CollectingReceiver::waitDone(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex);
    // Cancelling ends the wait too, but gives false unless done is also set. The condition is
    // tested before sleeping, so an earlier setDone is not missed.
    return changed.wait_for(lock, limit, [this] { return done || canceled; }) && done;
}

std::vector<std::string> CollectingReceiver::paths() const
{
    std::vector<std::string> sorted;
    {
        const std::lock_guard lock(mutex);
        sorted = collected;
    }
    std::sort(sorted.begin(), sorted.end());
    // unique drops neighbouring duplicates, hence the sort first: b, a, b becomes a, b, b and then
    // a, b.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

} // namespace Quelmarsh::TestHost
