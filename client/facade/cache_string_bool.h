#pragma once

#include "base/frwlock.h"
#include "base/timerclock.h"
#include "core/referenceimpl.h"
#include "core/string.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace Quelmarsh::Obrinet
{

// Remembered yes-or-no answers by text, each computed once in the background. The first
// question about a key answers the default at once and starts the computation on a
// thread of its own. A question within maxAge of the entry's time waits for a pending
// computation and answers its result; exactly one caller collects it, the others wait
// for that answer. Later, a finished computation is collected without waiting and a
// running one is not waited for: the default comes back at once. An answered entry
// only renews its time; entries are never computed again nor removed.
//
// An exception of the computation is thrown again from the get that collects it; a
// thread that cannot be made throws its system error from get. Releasing an entry whose
// computation still runs (the cache's destruction, or an entry replaced by a caller that
// inserted the same key at the same moment) waits for the computation.
template <class Function>
class BasicCache_String_Bool final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    using Clock = std::function<int64()>;
    static constexpr uint64 kMaxAgeMs = 5000;

    struct Entry
    {
        Entry(int64 made, bool answer) : time(made), value(answer) {}
        ~Entry()
        {
            if (pending.valid()) pending.wait();
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        std::atomic<int64> time;
        std::mutex collecting;            // held by the one caller that collects
        std::shared_future<bool> pending; // under collecting; empty once collected
        std::atomic<bool> value;
    };

    // The clock answers milliseconds of a monotonic clock; tests hand in their own.
    explicit BasicCache_String_Bool(Function function, Clock clock = {})
        : compute(std::move(function)),
          now(clock ? std::move(clock) : Clock([] { return static_cast<int64>(getSystemTimeMs()); }))
    {
    }

    bool get(const Core::String& key, bool defaultAnswer)
    {
        std::shared_ptr<Entry> entry;
        {
            Base::Thread::FReadGuard guard(lock);
            const auto found = entries.find(key);
            if (found != entries.end()) entry = found->second;
        }
        if (entry) return answerOf(*entry);

        auto fresh = std::make_shared<Entry>(now(), defaultAnswer);
        // The task has a copy of the function and of the key, so it needs nothing of the
        // cache while it runs.
        fresh->pending = std::async(std::launch::async, compute, key).share();
        std::shared_ptr<Entry> replaced;
        {
            Base::Thread::FWriteGuard guard(lock);
            std::shared_ptr<Entry>& slot = entries[key];
            replaced = std::exchange(slot, std::move(fresh));
        }
        return defaultAnswer;
    }

    const uint64 maxAge = kMaxAgeMs;

private:
    bool answerOf(Entry& entry)
    {
        const int64 current = now();
        const auto age = static_cast<uint64>(current - entry.time.load());
        if (age < maxAge)
        {
            std::lock_guard hold(entry.collecting);
            if (entry.pending.valid()) collect(entry);
            return entry.value.load();
        }
        std::unique_lock hold(entry.collecting, std::try_to_lock);
        if (!hold.owns_lock()) return entry.value.load();
        if (!entry.pending.valid())
            entry.time.store(current);
        else if (entry.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        {
            collect(entry);
            entry.time.store(current);
        }
        return entry.value.load();
    }

    // Takes the computation out first, so that a throwing one is collected only once.
    static void collect(Entry& entry)
    {
        std::shared_future<bool> taken = std::exchange(entry.pending, {});
        entry.value.store(taken.get());
    }

    std::unordered_map<std::string, std::shared_ptr<Entry>> entries; // under lock
    Base::Thread::FRwLock lock{"FRwLock"};
    Function compute;
    Clock now;
};

// The one instance: a question about a text.
using Cache_String_Bool = BasicCache_String_Bool<std::function<bool(const Core::String&)>>;

} // namespace Quelmarsh::Obrinet
