#pragma once

#include "base/fuid.h"

#include <map>

namespace Quelmarsh::QmMedia
{

class Content;

// Content records by the identity of their archive, walked in plain byte order of the
// 16 bytes. Two flags, fixed when the map is made, say what it does with references:
// a retaining map takes one on each content it adds; a map releases one on each
// content it removes or clears when either flag is on.
//
// insert refuses a content whose identity is zero or already present and then leaves
// the map as it was: a caller that meant to hand its reference over keeps it and lets
// go of it itself. No lock: the content manager's callers take turns.
class ContentMap
{
public:
    using Entries = std::map<FUID, Content*>;
    using const_iterator = Entries::const_iterator;

    ContentMap(bool retainOnInsert, bool releaseOnRemove);
    // The other's flags and entries, with one reference of its own on each content.
    ContentMap(const ContentMap& other);
    ContentMap& operator=(const ContentMap&) = delete;
    ~ContentMap();

    bool retainsOnInsert() const { return retainOnInsert; }
    bool releasesOnRemove() const { return retainOnInsert || releaseOnRemove; }

    // Releases as the flags say, then empties the map.
    void clear();
    // Borrowed; null when absent.
    Content* find(const FUID& id) const;
    Content* find(const Content& content) const;
    bool contains(const Content& content) const;
    // True when the map took the content.
    bool insert(Content* content);
    // insert with a reference that the map owns, whatever its flags: a map that does
    // not retain is given one, which goes again when the content is refused.
    bool insertReferenced(Content* content);
    // True when an entry was removed (and released as the flags say).
    bool remove(const Content& content);
    // Inserts every content of the other map by insert's rule.
    void insertAll(const ContentMap& other);
    // Copies every entry of the other map that has no entry here yet, with or
    // without taking a reference on it.
    void copyFrom(const ContentMap& other, bool takeReference);

    int32 size() const { return int32(entries.size()); }
    bool isEmpty() const { return entries.empty(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

private:
    void releaseContent(Content* content) const;

    Entries entries;
    const bool retainOnInsert;
    const bool releaseOnRemove;
};

} // namespace Quelmarsh::QmMedia
