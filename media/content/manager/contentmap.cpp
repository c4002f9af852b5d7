/*
 * Keeps content pointers under their archive identity and balances the reference counts by the
 * map's two flags. Additions go through emplace, so a key that is present keeps its first content.
 * Removals take the entry out before they let go of the reference. Lookups by content compare
 * identities, not addresses.
 */
#include "media/content/manager/contentmap.h"

#include "media/content/archives/content.h"

namespace Quelmarsh::QmMedia
{

ContentMap::ContentMap(bool retainOnInsert, bool releaseOnRemove)
    : retainOnInsert(retainOnInsert), releaseOnRemove(releaseOnRemove)
{
}

ContentMap::ContentMap(const ContentMap& other)
    : entries(other.entries), retainOnInsert(other.retainOnInsert), releaseOnRemove(other.releaseOnRemove)
{
    for (const auto& [id, content] : entries)
        content->addRef();
}

ContentMap::~ContentMap()
{
    clear();
}

void ContentMap::releaseContent(Content* content) const
{
    if (releasesOnRemove()) content->release();
}

void ContentMap::clear()
{
    // Emptied first, so that a content that goes with its last reference finds no
    // entry left pointing at it.
    Entries removed;
    removed.swap(entries);
    for (const auto& [id, content] : removed)
        releaseContent(content);
}

Content* ContentMap::find(const FUID& id) const
{
    const auto found = entries.find(id);
    return found == entries.end() ? nullptr : found->second;
}

Content* ContentMap::find(const Content& content) const
{
    return find(content.getUID());
}

bool ContentMap::contains(const Content& content) const
{
    return find(content) != nullptr;
}

bool ContentMap::insert(Content* content)
{
    // A zero identity would make every such pack share one key.
    if (!content || !content->getUID().isValid()) return false;
    // The reference is taken only after emplace has succeeded, so a refused duplicate keeps its
    // count unchanged.
    if (!entries.emplace(content->getUID(), content).second) return false;
    if (retainOnInsert) content->addRef();
    return true;
}

bool ContentMap::insertReferenced(Content* content)
{
    if (retainOnInsert || !content) return insert(content);
    // Taken before the insert, so the map does not hold the content without the reference meant
    // for it; a refusal gives it back below.
    content->addRef();
    if (insert(content)) return true;
    content->release();
    return false;
}

bool ContentMap::remove(const Content& content)
{
    const auto found = entries.find(content.getUID());
    if (found == entries.end()) return false;
    // The stored content may be a different object from the argument with the same identity; the
    // stored one is released.
    Content* removed = found->second;
    entries.erase(found);
    releaseContent(removed);
    return true;
}

void ContentMap::insertAll(const ContentMap& other)
{
    for (const auto& [id, content] : other)
        insert(content);
}

void ContentMap::copyFrom(const ContentMap& other, bool takeReference)
{
    // Bypasses insert: retainOnInsert is not consulted and takeReference alone decides. Without
    // it, a map that releases on removal later gives up a reference that this copy did not take.
    for (const auto& [id, content] : other)
        if (entries.emplace(id, content).second && takeReference) content->addRef();
}

} // namespace Quelmarsh::QmMedia
