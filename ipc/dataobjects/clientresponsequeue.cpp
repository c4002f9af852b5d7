/*
 * Puts requests in a line so that a client has one outstanding at a time. push sends at once when
 * the line is empty and sending is enabled; otherwise the entry waits until complete, installed as
 * the client's answer handler, removes the head, runs its response handler and sends the next. The
 * monitor's mutex guards the line: senders run with it held, response handlers with it let go.
 */
#include "ipc/dataobjects/clientresponsequeue.h"

#include "ipc/dataobjects/client.h"

#include <optional>

namespace Quelmarsh::DTOIPC
{

bool ClientResponseQueue::Context::join(Threading::Milliseconds timeout)
{
    return condition.waitFor(timeout, [this] { return !entries.empty(); });
}

// Sends the first entry whose sender succeeds and leaves it at the head until its answer comes;
// those that fail move to dropped. With three entries of which the first fails, two remain and the
// second is outstanding.
Result ClientResponseQueue::Context::sendFromHead(Core::AnyObject& first, Core::AnyObject& second,
                                                  std::vector<Entry>& dropped)
{
    Result result = Result::kHandled;
    while (!entries.empty())
    {
        result = entries.front().sender(first, second);
        if (result == Result::kHandled) return result;
        dropped.push_back(std::move(entries.front()));
        entries.pop_front();
    }
    condition.notifyAll();
    return result;
}

ClientResponseQueue::ClientResponseQueue(Client& client)
{
    if (!client.hasContext()) return;
    owned = std::make_unique<Context>();
    // The bulk handler gets a bulk answer whole, so it uses up one entry, not one for each item.
    client.setResponseCallback(makeClientResponse());
    client.setBulkHandler(makeClientResponse());
}

ClientResponseQueue::~ClientResponseQueue() = default;

Handler ClientResponseQueue::makeClientResponse()
{
    // Holds this by pointer, so the queue must stay in place for as long as the client may call
    // the handler.
    return [this](Core::AnyObject& request, Core::AnyObject& answer) { return complete(request, answer); };
}

Result ClientResponseQueue::push(Handler sender, Handler responseHandler)
{
    if (!owned) return Result::kFailed;
    Context& context = *owned;
    std::vector<Context::Entry> dropped; // destroyed once the mutex is free
    Threading::MutexGuard guard(context.condition.mutex());
    const bool wasEmpty = context.entries.empty();
    context.entries.push_back({std::move(sender), std::move(responseHandler)});
    // A head already waiting is sent by complete or sendNow, so the new entry just joins the line.
    if (!wasEmpty || !context.enabled.load()) return Result::kHandled;

    context.inFlight = true;
    Core::AnyObject first;
    Core::AnyObject second;
    const Result result = context.entries.front().sender(first, second);
    if (result != Result::kHandled)
    {
        // A request that never went out gets no answer: the entry must not block the line.
        dropped.push_back(std::move(context.entries.front()));
        context.entries.pop_front();
        context.inFlight = false;
        context.sendFromHead(first, second, dropped);
        context.inFlight = !context.entries.empty();
    }
    return result;
}

Result ClientResponseQueue::complete(Core::AnyObject& request, Core::AnyObject& answer)
{
    if (!owned) return Result::kNotHandled;
    Context& context = *owned;
    // Both are destroyed after the mutex has been let go.
    std::optional<Context::Entry> taken;
    std::vector<Context::Entry> dropped;
    {
        Threading::MutexGuard guard(context.condition.mutex());
        // Cleared before the handler runs: if the line is now empty and the handler pushes, push
        // sends that entry and sets the flag, and the check below does not send it twice.
        context.inFlight = false;
        if (context.entries.empty()) return Result::kNotHandled; // an answer nobody queued for
        taken.emplace(std::move(context.entries.front()));
        context.entries.pop_front();
    }

    Result result = taken->responseHandler ? taken->responseHandler(request, answer) : Result::kNotHandled;

    Threading::MutexGuard guard(context.condition.mutex());
    // After kClose or kFailed the rest of the line stays queued and unsent.
    if (context.entries.empty() || result == Result::kClose || result == Result::kFailed)
        context.condition.notifyAll();
    else if (!context.inFlight) // a push from the handler may have sent already
        result = context.sendFromHead(request, answer, dropped);
    return result;
}

bool ClientResponseQueue::join(Threading::Milliseconds timeout)
{
    return owned && owned->join(timeout);
}

std::size_t ClientResponseQueue::size() const
{
    if (!owned) return 0;
    Threading::MutexGuard guard(owned->condition.mutex());
    return owned->entries.size();
}

void ClientResponseQueue::setEnabled(bool enabled)
{
    if (owned) owned->enabled.store(enabled);
}

Result ClientResponseQueue::sendNow(Core::AnyObject& first, Core::AnyObject& second)
{
    if (!owned) return Result::kFailed;
    Threading::MutexGuard guard(owned->condition.mutex());
    if (owned->entries.empty()) return Result::kFailed;
    owned->inFlight = true;
    // The entry stays at the head whatever the sender answers; complete removes it.
    return owned->entries.front().sender(first, second);
}

} // namespace Quelmarsh::DTOIPC
