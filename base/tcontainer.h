#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

template <class T>
class TIterator
{
public:
    virtual ~TIterator() = default;
    virtual bool done() = 0;
    // Answers the current element, then advances; at the end the null element, in place.
    virtual T& next() = 0;
    virtual T& previous() = 0;
    virtual T& value() = 0;
    virtual void first() = 0;
    virtual void last() = 0;
};

// Abstract container: callers work through these operations; every container has
// a null element that stands for "no element" where a reference is answered.
template <class T>
class TContainer
{
public:
    virtual ~TContainer() = default;
    virtual TContainer* newInstance() const = 0;
    virtual int32 total() const = 0;
    virtual bool isEmpty() const { return total() == 0; }
    virtual int32 allocSize() const = 0;
    virtual bool add(const T& element) = 0;
    virtual bool remove(const T& element) = 0;
    virtual bool remove(TIterator<T>& iterator) = 0;
    virtual bool removeAt(int32 position) = 0;
    virtual void removeAll() = 0;

    virtual T& at(int32 position)
    {
        TIterator<T>* it = newIterator();
        T* found = &nullElement();
        for (int32 index = 0; !it->done(); ++index)
        {
            T& element = it->next();
            if (index == position)
            {
                found = &element;
                break;
            }
        }
        delete it;
        return *found;
    }

    virtual T& lookup(const T& key)
    {
        TIterator<T>* it = newIterator();
        T* found = &nullElement();
        while (!it->done())
        {
            T& element = it->next();
            if (element == key)
            {
                found = &element;
                break;
            }
        }
        delete it;
        return *found;
    }

    virtual bool contains(const T& key) { return &lookup(key) != &nullElement(); }

    virtual int32 occurrences(const T& key)
    {
        TIterator<T>* it = newIterator();
        int32 count = 0;
        while (!it->done())
            if (it->next() == key) ++count;
        delete it;
        return count;
    }

    // Owned by the caller.
    virtual TIterator<T>* newIterator() = 0;

protected:
    virtual T& nullElement() = 0;
};

} // namespace Quelmarsh
