#pragma once

#include "cm/cmarray.h"

namespace Quelmarsh
{

class FNPath;
class FPath;
class IFileSystemListener;

// A listener and the paths it registered, in registration order; the same path may
// stand more than once. The entry holds a reference to each path, not to the listener.
class FNListenerEntry : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FNListenerEntry, CmObject)

    explicit FNListenerEntry(IFileSystemListener* listener = nullptr);

    IFileSystemListener* getListener() const { return listener; }
    CmArray& getPaths() { return paths; }
    const CmArray& getPaths() const { return paths; }
    // Whether one of the paths equals the path (path order, without case).
    bool matches(const FPath* path) const;

private:
    IFileSystemListener* listener;
    CmArray paths;
};

// A watched path with the number of registrations that asked for it.
class FNPathEntry : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FNPathEntry, CmObject)

    FNPathEntry() = default;
    // Adds a reference to the path; the use count starts at 1.
    FNPathEntry(FNPath* path, int32 flags);
    ~FNPathEntry() override;
    FNPathEntry(const FNPathEntry&) = delete;
    FNPathEntry& operator=(const FNPathEntry&) = delete;

    FNPath* getPath() const { return path; }
    int32 getFlags() const { return flags; }
    int32 useCount = 1;

private:
    FNPath* path = nullptr;
    int32 flags = 0;
};

} // namespace Quelmarsh
