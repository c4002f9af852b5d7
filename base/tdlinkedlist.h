#pragma once

#include "base/ftypes.h"

#include <utility>

namespace Quelmarsh
{

// A doubly linked list of plain values (numbers, pointers): add and take at either
// end, reach, remove and find by index, remove the first node holding a value, walk
// in order. A missing element reads as T(). It owns its nodes, never what a pointer
// value points at. Not locked: one thread at a time.
template <class T>
class TDLinkedList
{
    struct Node
    {
        T value;
        Node* previous;
        Node* next;
    };

public:
    TDLinkedList() = default;
    TDLinkedList(const TDLinkedList&) = delete;
    TDLinkedList& operator=(const TDLinkedList&) = delete;
    ~TDLinkedList() { removeAll(); }

    int32 count() const { return total; }
    bool isEmpty() const { return total == 0; }

    void append(const T& value) { link(new Node{value, tail, nullptr}); }
    void prepend(const T& value) { link(new Node{value, nullptr, head}); }

    // The value at the index (0 is the head), or T() out of range.
    T at(int32 index) const
    {
        const Node* node = nodeAt(index);
        return node ? node->value : T();
    }
    // The index of the first node holding the value, or -1.
    int32 indexOf(const T& value) const
    {
        int32 index = 0;
        for (const Node* node = head; node; node = node->next, ++index)
            if (node->value == value) return index;
        return -1;
    }

    // Unlink a node and hand out its value; T() when there is none.
    T removeFirst() { return unlink(head); }
    T removeLast() { return unlink(tail); }
    T removeAt(int32 index) { return unlink(nodeAt(index)); }
    // Removes the first node holding the value; false when there is none.
    bool remove(const T& value)
    {
        for (Node* node = head; node; node = node->next)
        {
            if (!(node->value == value)) continue;
            unlink(node);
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

    // Calls the function on every value, head to tail.
    template <class Function>
    void forEach(Function&& function) const
    {
        for (const Node* node = head; node; node = node->next)
            function(node->value);
    }

private:
    // Links a node whose neighbour fields already name where it goes.
    void link(Node* node)
    {
        (node->previous ? node->previous->next : head) = node;
        (node->next ? node->next->previous : tail) = node;
        ++total;
    }

    T unlink(Node* node)
    {
        if (!node) return T();
        (node->previous ? node->previous->next : head) = node->next;
        (node->next ? node->next->previous : tail) = node->previous;
        --total;
        T value = node->value;
        delete node;
        return value;
    }

    Node* nodeAt(int32 index) const
    {
        if (index < 0 || index >= total) return nullptr;
        // Walk from the nearer end.
        if (index < total / 2)
        {
            Node* node = head;
            while (index-- > 0)
                node = node->next;
            return node;
        }
        Node* node = tail;
        for (int32 steps = total - 1 - index; steps > 0; --steps)
            node = node->previous;
        return node;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int32 total = 0;
};

} // namespace Quelmarsh
