/*
 * Supplies operations shared by the containers, written against the virtual newIterator, add,
 * remove and findEqual, so they work on whatever storage a derived class has. Many walk the
 * elements through visitElements, whose visitor answers false to stop. The ownership flag decides
 * who lets go of an element: under 0 the container holds no reference, under 1 it takes over the
 * caller's, under 2 it adds its own.
 */
#include "cm/cmcontainer.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fstreamer.h"
#include "cm/cmlinkedlist.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <memory>

namespace Quelmarsh
{

MetaClass CmContainer::metaClassRecord("CmContainer", nullptr, nullptr, &CmObject::metaClassRecord);

namespace
{
using IteratorPtr = std::unique_ptr<CmIterator>;

// Calls the visitor on every element in iterator order until it answers false.
template <class Visitor>
void visitElements(const CmContainer& container, Visitor&& visit)
{
    IteratorPtr iterator(container.newIterator());
    if (!iterator) return;
    // The visitor must leave this container unchanged, as a change may invalidate the iterator.
    while (!iterator->atEnd())
        if (!visit(iterator->next())) return;
}
} // namespace

CmObject* CmContainer::at(int32 index) const
{
    if (index < 0 || index >= getCount()) return nullptr;
    IteratorPtr iterator(newIterator());
    if (!iterator) return nullptr;
    // Steps one element at a time, so the cost grows with the index; at(2) calls next twice and
    // returns the third element.
    for (int32 i = 0; i < index && !iterator->atEnd(); ++i)
        iterator->next();
    return iterator->current();
}

CmObject* CmContainer::findEqual(const CmObject* key) const
{
    if (!key) return nullptr;
    CmObject* found = nullptr;
    visitElements(*this,
                  [&](CmObject* element)
                  {
                      if (key->isEqual(element)) found = element;
                      return !found;
                  });
    return found;
}

bool CmContainer::containsEqual(const CmObject* key) const
{
    return findEqual(key) != nullptr;
}

bool CmContainer::containsInstance(const CmObject* object) const
{
    if (!object) return false;
    bool found = false;
    // The inner = assigns: it records the match, and the negation turns a match into the false
    // that stops the walk. Identity counts here, not isEqual.
    visitElements(*this, [&](CmObject* element) { return !(found = element == object); });
    return found;
}

int32 CmContainer::countEqual(const CmObject* key) const
{
    if (!key) return 0;
    int32 count = 0;
    visitElements(*this,
                  [&](CmObject* element)
                  {
                      if (key->isEqual(element)) ++count;
                      return true;
                  });
    return count;
}

int32 CmContainer::indexOf(const CmObject* key) const
{
    if (!key) return -1;
    int32 index = 0;
    int32 found = -1;
    visitElements(*this,
                  [&](CmObject* element)
                  {
                      // found takes the index before it moves on: a match on the second element
                      // gives 1.
                      if (key->isEqual(element)) found = index;
                      ++index;
                      return found < 0;
                  });
    return found;
}

void CmContainer::copyFrom(const CmContainer& other)
{
    // Set before the walk, since addCopyOf reads it to choose between cloning and sharing.
    // Elements already here stay.
    ownership = other.ownership;
    visitElements(other,
                  [&](CmObject* element)
                  {
                      addCopyOf(element);
                      return true;
                  });
}

// Unlike copyFrom this keeps the container's own flag; an element that add refuses is passed over
// and the result is still true.
bool CmContainer::addAllFrom(const CmContainer& other)
{
    visitElements(other,
                  [&](CmObject* element)
                  {
                      addCopyOf(element);
                      return true;
                  });
    return true;
}

bool CmContainer::addAllFrom(const CmContainer& other, bool retain)
{
    visitElements(other,
                  [&](CmObject* element)
                  {
                      // A refused element got no reference of ours, so there is none to adjust.
                      if (!add(element)) return true;
                      // Evens out what add did, so that retain means one more reference under any
                      // flag and its absence none. Under flag 2 without retain an element goes
                      // from 1 to 2 in add and back to 1 here; under flags 0 and 1 add takes none,
                      // so retain supplies it.
                      if (retain && ownership != kShared) element->addRef();
                      if (!retain && ownership == kShared) element->release();
                      return true;
                  });
    return true;
}

// Makes one remove call for each element of other: {1, 1, 2} less {1} leaves {1, 2}, where
// removeAllEqualFrom would leave {2}.
bool CmContainer::removeAllFrom(const CmContainer& other)
{
    visitElements(other,
                  [&](CmObject* element)
                  {
                      remove(element);
                      return true;
                  });
    return true;
}

void CmContainer::removeAllEqualFrom(const CmContainer& other)
{
    visitElements(other,
                  [&](CmObject* element)
                  {
                      // A container whose lookup and removal disagree would find the same element
                      // for ever: stop at the first removal that fails.
                      while (CmObject* found = findEqual(element))
                          if (!remove(found)) break;
                      return true;
                  });
}

// The check sees what earlier steps added, so of equal elements within other only the first comes
// in.
void CmContainer::mergeFrom(const CmContainer& other)
{
    visitElements(other,
                  [&](CmObject* element)
                  {
                      if (!containsEqual(element)) addCopyOf(element);
                      return true;
                  });
}

void CmContainer::mergeInstancesFrom(const CmContainer& other)
{
    visitElements(other,
                  [&](CmObject* element)
                  {
                      if (!containsInstance(element)) addCopyOf(element);
                      return true;
                  });
}

CmLinkedList* CmContainer::collectEqual(const CmObject* key) const
{
    auto* list = new CmLinkedList;
    // A null key gives an empty list, not null; the list is the caller's to release.
    if (!key) return list;
    visitElements(*this,
                  [&](CmObject* element)
                  {
                      if (element->isEqual(key)) list->add(element);
                      return true;
                  });
    return list;
}

void CmContainer::forEach(CmElementPredicate& predicate) const
{
    visitElements(*this, [&](CmObject* element) { return predicate(element); });
}

CmObject* CmContainer::firstThat(CmElementPredicate& predicate) const
{
    CmObject* found = nullptr;
    visitElements(*this,
                  [&](CmObject* element)
                  {
                      if (predicate(element)) found = element;
                      return !found;
                  });
    return found;
}

CmObject* CmContainer::lastThat(CmElementPredicate& predicate) const
{
    IteratorPtr iterator(newIterator());
    if (!iterator) return nullptr;
    // Starting from the last element, previous hands out the current one and steps back; running
    // off the front makes atEnd true.
    for (iterator->last(); !iterator->atEnd();)
        if (CmObject* element = iterator->previous(); predicate(element)) return element;
    return nullptr;
}

bool CmContainer::select(CmElementPredicate& predicate, CmContainer& target) const
{
    bool passed = false;
    visitElements(*this,
                  [&](CmObject* element)
                  {
                      if (predicate(element))
                      {
                          // The target's own flag governs the reference. It must be another
                          // container, as adding to this one would change what is being walked.
                          target.add(element);
                          passed = true;
                      }
                      return true;
                  });
    return passed;
}

bool CmContainer::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    // A failed number write shows in the stream's state and in the records after it.
    writeOwnership(*stream);
    // restore reads the same sequence: the flag as int16, the count as int32, then that many
    // objects.
    stream->writeInt32(getCount());
    std::unique_ptr<CmIterator> iterator(newIterator());
    while (!iterator->atEnd())
        if (!archive->writeObjectAs(iterator->next(), true)) return false;
    return true;
}

bool CmContainer::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    // While this is 0, add takes no reference on top of the one each read creates.
    ownership = kNotOwned;
    int16 flag = kNotOwned;
    int32 count = 0;
    if (!stream || !stream->readInt16(flag) || !stream->readInt32(count)) return false;

    // Each element keeps the reference its read created; the flag read applies once
    // the elements are in, whatever happened. Those references are the container's
    // own, so when the flag read would never release them the container shares its
    // elements instead: it then releases what it read, also after a failed read, and
    // later insertions and removals stay balanced.
    bool complete = true;
    for (int32 i = 0; i < count && complete; ++i)
    {
        CmObject* element = archive->readObjectAs("CmObject", 1);
        if (!element || !add(element))
        {
            if (element) element->release();
            complete = false;
        }
    }
    const bool releases = flag == kOwned || flag == kShared;
    // Flag 0 with three elements read becomes 2, while flag 0 with none stays 0; a flag outside
    // the known values is handled the same way.
    ownership = releases || getCount() == 0 ? flag : int16(kShared);
    return complete;
}

bool CmContainer::writeOwnership(FStreamer& streamer) const
{
    return streamer.writeInt16(ownership);
}

bool CmContainer::readOwnership(FStreamer& streamer)
{
    return streamer.readInt16(ownership);
}

void CmContainer::retainElement(CmObject* element) const
{
    // Only flag 2 adds a reference; under flag 1 the caller's is taken over, which is why
    // releaseElement also covers 1.
    if (ownership == kShared) element->addRef();
}

void CmContainer::releaseElement(CmObject* element) const
{
    if (ownership == kOwned || ownership == kShared) element->release();
}

bool CmContainer::addCopyOf(CmObject* element)
{
    // Under flag 1 each container releases its elements, so passing on the same object would mean
    // two releases for one reference; a clone gives this container its own.
    if (ownership != kOwned) return add(element);
    CmObject* copy = element->clone();
    if (add(copy)) return true;
    if (copy) copy->release();
    return false;
}

bool CmContainer::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // A missing value stands for 0, which is what restoreAttributes starts from.
    if (ownership != kNotOwned) attributes->storeValue("ownership", ownership);
    std::unique_ptr<CmIterator> iterator(newIterator());
    while (!iterator->atEnd())
        if (!attributes->addToObjectList("obj", iterator->next(), false)) return false;
    return true;
}

bool CmContainer::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    ownership = kNotOwned;
    int16 stored = kNotOwned;
    attributes->getInt16("ownership", stored);
    uint32 count = attributes->listCount("obj");
    // Starts from the first object whatever was read before; the second rewind leaves the list
    // ready for another reader.
    attributes->rewindListCursor("obj");
    for (uint32 i = 0; i < count; ++i)
    {
        CmObject* element = attributes->getNextListObject("obj");
        if (!element) continue;
        // The read's reference becomes the container's under flags 1 and 2.
        if (!add(element) || stored == kNotOwned) element->release();
    }
    attributes->rewindListCursor("obj");
    ownership = stored;
    return true;
}

} // namespace Quelmarsh
