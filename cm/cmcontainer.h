#pragma once

#include "cm/cmiterator.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmLinkedList;
class FStreamer;

// A test on one element, for the visiting operations of the containers.
class CmElementPredicate
{
public:
    virtual ~CmElementPredicate() = default;
    virtual bool operator()(CmObject* element) = 0;
};

// Abstract base of the Cm containers: pointers to Cm objects, never null, whose
// reference counts the ownership flag governs:
//   0  the container only points at its elements;
//   1  it takes over the caller's reference on insertion and releases on removal;
//      copies clone the elements;
//   2  it adds a reference of its own on insertion and releases it on removal.
// Taking an element out to hand it over (dequeue, pop, removeFirst) passes the
// container's reference to the caller. The defaults below work through the iterator
// and compare with key.isEqual(element); the concrete containers ask element.isEqual(key).
class CmContainer : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmContainer, CmObject)

    enum Ownership : int16
    {
        kNotOwned = 0,
        kOwned = 1,
        kShared = 2,
    };

    CmContainer* clone() const override = 0;

    // What the size means is the container's: capacity, bucket count or element count.
    virtual int32 getSize() const { return size; }
    virtual int32 getCount() const { return size; }
    virtual bool isEmpty() const { return size == 0; }
    virtual bool add(CmObject* element) = 0;
    virtual bool remove(CmObject* element) = 0;
    virtual bool removeCurrent(CmIterator* iterator) = 0;
    virtual bool removeAt(int32 index) = 0;
    virtual void removeAll() = 0;
    virtual CmObject* at(int32 index) const;
    virtual CmObject* findEqual(const CmObject* key) const;
    virtual bool containsEqual(const CmObject* key) const;
    virtual bool containsInstance(const CmObject* object) const;
    virtual int32 countEqual(const CmObject* key) const;
    virtual int32 indexOf(const CmObject* key) const;
    // The caller deletes the iterator.
    virtual CmIterator* newIterator() const = 0;
    // Takes the other's flag and appends its elements, clones when the flag is 1.
    virtual void copyFrom(const CmContainer& other);

    // The binary form: the flag (int16), the count (int32) and an object record per
    // element in iterator order. Writing stops at the first element that fails;
    // reading adds each object read through add (keeping the read's reference),
    // stops at the first that fails, and takes the flag read in any case.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    // The attribute form: "ownership" (only when not 0) and the elements, borrowed, in
    // the object list "obj". Restoring adds each object of the list and then takes
    // the flag; under flag 0 the container keeps no reference of its own.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    int16 getOwnership() const { return ownership; }
    // Set it before filling the container: it decides how held elements are released.
    void setOwnership(int16 flag) { ownership = flag; }

    // Appends the other's elements, clones when the flag is 1.
    bool addAllFrom(const CmContainer& other);
    // Appends the other's elements themselves; afterwards each holds one reference of
    // this container's making when retain is set, none otherwise.
    bool addAllFrom(const CmContainer& other, bool retain);
    bool removeAllFrom(const CmContainer& other);
    // Removes every element equal to one of the other's.
    void removeAllEqualFrom(const CmContainer& other);
    // Adds the other's elements that have no equal here (clones when the flag is 1).
    void mergeFrom(const CmContainer& other);
    void mergeInstancesFrom(const CmContainer& other);
    // A new list that points at every element equal to the key; the caller releases it.
    CmLinkedList* collectEqual(const CmObject* key) const;
    void forEach(CmElementPredicate& predicate) const;
    CmObject* firstThat(CmElementPredicate& predicate) const;
    CmObject* lastThat(CmElementPredicate& predicate) const;
    // Adds to the target every element the predicate accepts; true when there was one.
    bool select(CmElementPredicate& predicate, CmContainer& target) const;
    // Visits the elements on up to threadCount threads (the processors when 0 or less),
    // each given at least minPerThread of them, and stops everywhere at the first false
    // answer. The predicate must bear concurrent calls; the container must not change.
    // True when every answer was true.
    bool forEachParallel(CmElementPredicate& predicate, int32 threadCount, int32 minPerThread) const;

    // The ownership flag alone as a 16-bit number.
    bool writeOwnership(FStreamer& streamer) const;
    bool readOwnership(FStreamer& streamer);

protected:
    CmContainer() = default;
    CmContainer(const CmContainer&) : CmObject() {}
    CmContainer& operator=(const CmContainer&) { return *this; }

    // The two ownership rules every container applies.
    void retainElement(CmObject* element) const;
    void releaseElement(CmObject* element) const;
    auto elementReleaser() const
    {
        return [this](CmObject* element) { releaseElement(element); };
    }
    // Adds the element, or its clone when the flag is 1; a refused clone is released.
    bool addCopyOf(CmObject* element);

    int32 size = 0;
    int16 ownership = kNotOwned;
};

} // namespace Quelmarsh
