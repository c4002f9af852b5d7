/*
 * Copies a client's details and swaps its path list under a read-write lock. A list is treated as
 * fixed once shared: setPaths and removeUri put another list in its place, while paths hands out a
 * counted reference, so a reader's list does not change under it. Only addPath alters a list in
 * place.
 */
#include "core/uri.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/utf8strings.h"
#include "server/clientcontentsetup.h"

namespace Quelmarsh::Zentrome
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

namespace
{

// A path whose text cannot be read stands for the empty URI.
Core::URI uriOfPath(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    String text(buffer);
    if (!QmMedia::makeUtf8(text)) return {};
    return Core::URI::fromString(text.text8());
}

} // namespace

ClientContentSetup::ClientInfo::ClientInfo(const ClientInfo& other)
    : name(other.name), appAttributeId(other.appAttributeId), pathList(other.paths())
{
}

ClientContentSetup::ClientInfo& ClientContentSetup::ClientInfo::operator=(const ClientInfo& other)
{
    if (&other == this) return *this;
    name = other.name;
    appAttributeId = other.appAttributeId;
    // The other's read lock is free again before this one's write lock is taken, so two objects
    // assigned to each other cannot deadlock.
    setPaths(other.paths());
    return *this;
}

IPtr<ClientContentSetup::PathList> ClientContentSetup::ClientInfo::paths() const
{
    FReadGuard guard(lock);
    return pathList;
}

void ClientContentSetup::ClientInfo::setPaths(IPtr<PathList> list)
{
    // The old list goes when the argument does, after the lock.
    FWriteGuard guard(lock);
    std::swap(pathList, list);
}

void ClientContentSetup::ClientInfo::addPath(IPath* path)
{
    if (pathList) pathList->addItem(path);
}

void ClientContentSetup::ClientInfo::removeUri(const Core::String& uri)
{
    // Outlives the guard, so the old list is let go after unlocking.
    IPtr<PathList> previous;
    FWriteGuard guard(lock);
    if (!pathList) return;
    const Core::URI removed = Core::URI::fromString(uri);
    IPtr<PathList> kept = owned(new PathList);
    for (int32 i = 0; i < pathList->size(); ++i)
    {
        IPath* path = pathList->at(i);
        // An unreadable path compares as the empty URI, so it is dropped only when the given uri
        // parses to the empty one too.
        if (!(uriOfPath(path) == removed)) kept->addItem(path);
    }
    previous = std::move(pathList);
    pathList = std::move(kept);
}

} // namespace Quelmarsh::Zentrome
