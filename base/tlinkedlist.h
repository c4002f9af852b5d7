#pragma once

#include "base/ftypes.h"

#include <utility>

namespace Quelmarsh
{

// A singly linked list of plain values (numbers, pointers, function pointers):
// append at the end, remove by value, walk in order. It owns its nodes, never what
// a pointer value points at.
template <class T>
class TLinkedList
{
    struct Node
    {
        T value;
        Node* next;
    };

public:
    // Hands out the current value after it has moved on, so the value just handed
    // out may be removed from the list while the walk goes on.
    class Iterator
    {
    public:
        explicit Iterator(const TLinkedList& list) : node(list.head) {}

        bool done() const { return node == nullptr; }
        // The current value, then one step on; T() at the end.
        T next()
        {
            if (!node) return T();
            const Node* current = std::exchange(node, node->next);
            return current->value;
        }

    private:
        const Node* node;
    };

    TLinkedList() = default;
    TLinkedList(const TLinkedList&) = delete;
    TLinkedList& operator=(const TLinkedList&) = delete;
    ~TLinkedList() { removeAll(); }

    int32 count() const { return total; }
    bool isEmpty() const { return total == 0; }

    void append(const T& value)
    {
        Node* node = new Node{value, nullptr};
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++total;
    }

    // Removes the first node holding the value; false when there is none.
    bool remove(const T& value)
    {
        Node* previous = nullptr;
        for (Node* node = head; node; previous = node, node = node->next)
        {
            if (!(node->value == value)) continue;
            (previous ? previous->next : head) = node->next;
            if (tail == node) tail = previous;
            delete node;
            --total;
            return true;
        }
        return false;
    }

    void removeAll()
    {
        while (head)
            delete std::exchange(head, head->next);
        tail = nullptr;
        total = 0;
    }

    // Calls the function on every value in order.
    template <class Function>
    void forEach(Function&& function) const
    {
        for (const Node* node = head; node; node = node->next)
            function(node->value);
    }

private:
    Node* head = nullptr;
    Node* tail = nullptr;
    int32 total = 0;
};

} // namespace Quelmarsh
