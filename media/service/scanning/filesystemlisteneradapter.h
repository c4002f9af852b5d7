#pragma once

#include "framework/filesystem/pathchanges/ifilesystemlistener.h"

namespace Quelmarsh::QmMedia
{
class IFileSysListener;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Stands for one IFileSysListener in the observer's listener registry: turns each
// change into the listener's record. The listener is not referenced; the observer
// drops the adapter when the listener's last registration goes.
//
// A change carries the registered folder as its path and the changed place as its
// new path (the earlier place of a move as its old path).
class FileSystemListenerAdapter final : public IFileSystemListener
{
public:
    explicit FileSystemListenerAdapter(IFileSysListener* listener) : listener(listener) {}
    virtual ~FileSystemListenerAdapter() = default;

    void onPathChanged(FileSystemChange* change) override;
    IFileSysListener* getListener() const { return listener; }

private:
    IFileSysListener* listener;
};

} // namespace Quelmarsh::QmMedia::MediaService
