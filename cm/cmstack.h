#pragma once

#include "cm/cmlinkedlist.h"

namespace Quelmarsh
{

// Last in, first out; the top is the list's head. A popped element comes with the
// list's reference.
class CmStack : public CmLinkedList
{
public:
    QM_DECLARE_CM_CLASS(CmStack, CmLinkedList)

    CmStack() = default;
    CmStack(const CmStack& other) = default;
    explicit CmStack(const CmContainer& other) : CmLinkedList(other) {}
    CmStack& operator=(const CmStack& other) = default;

    CmStack* clone() const override { return new CmStack(*this); }

    bool push(CmObject* element) { return addFirst(element); }
    CmObject* pop() { return removeFirst(); }
    CmObject* top() const { return peekHead(); }
    // The oldest element.
    CmObject* popBottom() { return removeLast(); }
};

} // namespace Quelmarsh
