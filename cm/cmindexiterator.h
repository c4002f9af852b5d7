#pragma once

#include "cm/cmiterator.h"

namespace Quelmarsh
{

// Iterator of the array containers: a position that counts as "no element" outside
// 0..count-1, where next, previous and current answer null without moving.
template <class Array>
class CmIndexIterator : public CmIterator
{
public:
    explicit CmIndexIterator(const Array& array) : array(array) {}

    bool atEnd() const override { return position < 0 || position >= array.getCount(); }
    CmObject* next() override { return step(1); }
    CmObject* previous() override { return step(-1); }
    CmObject* current() const override { return array.at(position); }
    void first() override { position = 0; }
    void last() override { position = array.getCount() - 1; }

protected:
    CmObject* step(int32 direction)
    {
        CmObject* element = current();
        if (element) position += direction;
        return element;
    }

    const Array& array;
    int32 position = 0;
};

} // namespace Quelmarsh
