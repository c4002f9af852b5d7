#pragma once

namespace Quelmarsh
{

class FileSystemChange;

// What the path-change dispatcher calls for a change of a path the listener
// registered. The dispatcher keeps no reference to a listener: a listener removes its
// registrations before it goes, and copes with a call already under way on another
// thread when it does.
class IFileSystemListener
{
public:
    virtual void onPathChanged(FileSystemChange* change) = 0;

protected:
    ~IFileSystemListener() = default;
};

} // namespace Quelmarsh
