#pragma once

#include <cstddef>
#include <mutex>

namespace Quelmarsh::Dispatcher::Platform
{

// Unbounded intrusive lists of nodes for any number of threads at once. A node links
// through its `next` field, which belongs to the list while the node is on it. The
// lists own no node: whoever pops one owns it. Each list guards itself with a mutex
// held for a few pointer moves; nothing is allocated.
template <class Node>
class NodeFifo
{
public:
    NodeFifo() = default;
    NodeFifo(const NodeFifo&) = delete;
    NodeFifo& operator=(const NodeFifo&) = delete;

    void append(Node* node)
    {
        node->next = nullptr;
        std::lock_guard guard(mutex);
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }

    // The oldest node, or null when the list is empty.
    Node* removeFirst()
    {
        std::lock_guard guard(mutex);
        Node* node = head;
        if (!node) return nullptr;
        head = node->next;
        if (!head) tail = nullptr;
        node->next = nullptr;
        return node;
    }

private:
    std::mutex mutex;
    Node* head = nullptr;
    Node* tail = nullptr;
};

template <class Node>
class NodeLifo
{
public:
    NodeLifo() = default;
    NodeLifo(const NodeLifo&) = delete;
    NodeLifo& operator=(const NodeLifo&) = delete;

    void push(Node* node)
    {
        std::lock_guard guard(mutex);
        node->next = top;
        top = node;
        ++count;
    }

    // The newest node, or null when the list is empty.
    Node* pop()
    {
        std::lock_guard guard(mutex);
        Node* node = top;
        if (!node) return nullptr;
        top = node->next;
        node->next = nullptr;
        --count;
        return node;
    }

    size_t size() const
    {
        std::lock_guard guard(mutex);
        return count;
    }

private:
    mutable std::mutex mutex;
    Node* top = nullptr;
    size_t count = 0;
};

} // namespace Quelmarsh::Dispatcher::Platform
