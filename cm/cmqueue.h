#pragma once

#include "cm/cmlinkedlist.h"

namespace Quelmarsh
{

// First in, first out. A dequeued element comes with the list's reference.
class CmQueue : public CmLinkedList
{
public:
    QM_DECLARE_CM_CLASS(CmQueue, CmLinkedList)

    CmQueue() = default;
    CmQueue(const CmQueue& other) = default;
    explicit CmQueue(const CmContainer& other) : CmLinkedList(other) {}
    CmQueue& operator=(const CmQueue& other) = default;

    CmQueue* clone() const override { return new CmQueue(*this); }

    bool enqueue(CmObject* element) { return addLast(element); }
    CmObject* dequeue() { return removeFirst(); }
    CmObject* peek() const { return peekHead(); }
};

} // namespace Quelmarsh
