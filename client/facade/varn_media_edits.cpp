/*
 * Turns the host's edits and client registrations into one-way calls on the server's proxy.
 * Removing and excluding share one remote call, sendRemove, and differ only in the flag word built
 * for it, while a medium's update goes through sendUpdate.
 */
#include "client/facade/normalisedpathtext.h"
#include "client/facade/serveranswer.h"
#include "client/facade/varn.h"

#include "remote/flags.h"

// The requests that only inform the server: each is sent and its answer left alone.
// Without a proxy (after terminate, or once the binding was dropped) nothing is sent.

namespace Quelmarsh::Obrinet
{
namespace
{

using Zentrome::RemoveFlags;

// The options are or-ed onto kRemove: removeFromDatabase true with forRescan false gives kRemove |
// kRemoveFromDatabase.
int64 removeWord(bool removeFromDatabase, bool forRescan)
{
    return RemoveFlags::kRemove | (forRescan ? RemoveFlags::kForRescan : 0) |
           (removeFromDatabase ? RemoveFlags::kRemoveFromDatabase : 0);
}

int64 excludeWord(bool removeFromDatabase, bool stopScanning)
{
    return RemoveFlags::kExclude | (stopScanning ? RemoveFlags::kStopScanning : 0) |
           (removeFromDatabase ? RemoveFlags::kRemoveFromDatabase : 0);
}

} // namespace

void Varn::sendRemove(IPath* path, int64 word)
{
    // The server gets the normalised path text, whereas the callers log the text as it was before
    // normalising.
    const Zentrome::EncodedString uri(normalisedPathText(pathTextOf(path)));
    // link holds the connection for the whole call, because remote is a bare pointer obtained from
    // it.
    IPtr<Client> link = currentConnection();
    if (Zentrome::RVarn* remote = remoteOf(link.get())) remote->remove(uri, word);
}

void Varn::remove(IPath* path, bool removeFromDatabase, bool forRescan)
{
    log("Varn::remove %s\n", pathTextOf(path).c_str());
    sendRemove(path, removeWord(removeFromDatabase, forRescan));
}

void Varn::exclude(IPath* path, bool removeFromDatabase, bool stopScanning)
{
    log("Varn::exclude %s\n", pathTextOf(path).c_str());
    sendRemove(path, excludeWord(removeFromDatabase, stopScanning));
}

void Varn::addClient(uint64 clientKey)
{
    _waitReady();
    IPtr<Client> link = currentConnection();
    if (Zentrome::RVarn* remote = remoteOf(link.get())) remote->addClient(int64(clientKey));
}

void Varn::removeClient(uint64 clientKey)
{
    _waitReady();
    IPtr<Client> link = currentConnection();
    if (Zentrome::RVarn* remote = remoteOf(link.get())) remote->removeClient(int64(clientKey));
}

// The result is true whatever became of the update, so a caller cannot take it as the server's
// consent.
bool Varn::updateMedium(QmMedia::IMedium* medium)
{
    log("Varn::updateMedium\n");
    _waitReady();
    sendUpdate(medium);
    return true;
}

} // namespace Quelmarsh::Obrinet
