#pragma once

#include "core/listenertarget.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace Quelmarsh::Model
{

// The listeners of one event source, called one after the other. Listeners may
// remove themselves or others, add listeners or notify again while they are being
// called: removal during a notification only marks the entry, and marked entries
// are purged when the outermost notification ends. One thread at a time.
class ListenerListBase : public virtual Core::Events::IAnyTarget
{
public:
    struct Entry
    {
        void* listener = nullptr;
        bool removed = false;
    };
    using Entries = std::vector<Entry>;

    explicit ListenerListBase(bool allowNested = true) : allowNested(allowNested) {}
    ListenerListBase(const ListenerListBase& other);
    ListenerListBase& operator=(const ListenerListBase& other);
    ListenerListBase(ListenerListBase&& other) noexcept;
    ListenerListBase& operator=(ListenerListBase&& other) noexcept;

    int32 notify(void* context, Core::Events::Visitor visitor) override;
    bool isEmpty() const override;
    virtual ~ListenerListBase() = default;

    // False when a live entry of the listener exists.
    bool addListener(void* listener);
    // False when no live entry of the listener exists.
    bool removeListener(void* listener);
    void removeAllListeners();
    bool contains(void* listener) const { return find(listener) != entries.end(); }
    // The first live entry of the listener, or end.
    Entries::const_iterator find(void* listener) const;
    Entries::const_iterator end() const { return entries.end(); }

    bool isNotifying() const { return depth != 0; }
    bool allowsNesting() const { return allowNested; }
    void setAllowNesting(bool allow) { allowNested = allow; }
    bool wouldRefuse() const { return depth != 0 && !allowNested; }

protected:
    // Hooks for derived lists; a removal during a notification is reported when the
    // outermost notification ends.
    virtual void onListenerAdded(void* /*listener*/) {}
    virtual void onListenerRemoved(void* /*listener*/) {}

private:
    bool hasLiveEntry() const;
    int32 visitEntries(void* context, Core::Events::Visitor visitor);
    void endNotification();
    void purgeRemoved();

    Entries entries;
    bool allowNested;
    int32 depth = 0;
};

// A list of listeners of interface Listener.
template <class Listener>
class ListenerListImpl : public ListenerListBase, public Core::Events::ITarget<Listener>
{
public:
    using ListenerListBase::ListenerListBase;

    bool addListener(Listener* listener) { return ListenerListBase::addListener(erase(listener)); }
    bool removeListener(Listener* listener) { return ListenerListBase::removeListener(erase(listener)); }
    bool contains(Listener* listener) const { return ListenerListBase::contains(erase(listener)); }

private:
    static void* erase(Listener* listener) { return const_cast<void*>(static_cast<const void*>(listener)); }
};

// A typed list that notifies through a callable taking a Listener*. A callable
// that answers bool stops the notification with false.
template <class Listener>
class ListenerList : public ListenerListImpl<Listener>
{
public:
    using ListenerListImpl<Listener>::ListenerListImpl;
    using ListenerListBase::notify;

    template <class Function>
    int32 notify(Function&& function)
    {
        return notify(&function, &visit<std::remove_reference_t<Function>>);
    }

private:
    template <class Function>
    static bool visit(void* context, void* listener)
    {
        Function& function = *static_cast<Function*>(context);
        auto* typed = static_cast<Listener*>(listener);
        if constexpr (std::is_same_v<std::invoke_result_t<Function&, Listener*>, bool>)
            return function(typed);
        else
        {
            function(typed);
            return true;
        }
    }
};

} // namespace Quelmarsh::Model
