#pragma once

#include "base/ftypes.h"
#include "client/dispatch/platform/nodelists.h"

#include <atomic>
#include <cstddef>

namespace Quelmarsh::Dispatcher::Detail
{

// The spare list nodes of a queue or a pool. It starts with `kept` zeroed nodes;
// when it runs dry it makes more and counts them as extra. A node that comes back is
// kept while the extra count is at most `kept`, else deleted (and uncounted): so the
// supply holds its first nodes and at most as many again made on demand.
template <class Node>
class RecycledNodes
{
public:
    explicit RecycledNodes(uint32 kept) : kept(kept)
    {
        try
        {
            for (uint32 i = 0; i < kept; ++i)
                giveBack(new Node{});
        }
        catch (...)
        {
            deleteSpare();
            throw;
        }
    }
    ~RecycledNodes() { deleteSpare(); }
    RecycledNodes(const RecycledNodes&) = delete;
    RecycledNodes& operator=(const RecycledNodes&) = delete;

    // A zeroed node; throws std::bad_alloc when a new one cannot be made.
    Node* take()
    {
        if (Node* node = spare.pop()) return node;
        Node* node = new Node{};
        extra.fetch_add(1);
        return node;
    }

    // The node must be cleared by the caller.
    void giveBack(Node* node)
    {
        uint32 count = extra.load();
        while (count > kept)
        {
            if (extra.compare_exchange_weak(count, count - 1))
            {
                delete node;
                return;
            }
        }
        spare.push(node);
    }

    uint32 extraNodeCount() const { return extra.load(); }
    size_t spareNodeCount() const { return spare.size(); }

private:
    void deleteSpare()
    {
        while (Node* node = spare.pop())
            delete node;
    }

    const uint32 kept;
    Quelmarsh::Dispatcher::Platform::NodeLifo<Node> spare;
    std::atomic<uint32> extra{0};
};

} // namespace Quelmarsh::Dispatcher::Detail
