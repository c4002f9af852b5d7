#pragma once

#include "base/ftypes.h"
#include "core/string.h"

#include <chrono>
#include <utility>
#include <vector>

namespace Quelmarsh::FS
{

class FilesystemBase;

enum ChangeKind : int32
{
    kAdded = 0,
    kRemoved = 1,
    kModified = 2,
    kMoved = 3,
    kCloned = 4, // only while a batch is classified; never delivered
    kOther = 5,
};

// "Added", "Removed", ...; any value outside the enumeration reads "Added".
const char* changeKindText(ChangeKind kind);

struct Change
{
    ChangeKind kind = kAdded;
    Core::String path;         // absolute; for a move the new path
    Core::String previousPath; // the old path of a move, else empty

    bool operator==(const Change&) const = default;
};

// What one delivery of a monitor hands to its listeners.
struct ChangeSet
{
    const FilesystemBase& source; // the file system that created the monitor
    std::vector<Change> changes;
    std::chrono::system_clock::time_point time;
};

class IChangeListener
{
public:
    virtual ~IChangeListener() = default;
    virtual void onChanges(const ChangeSet& changeSet) = 0;
};

// A listener made of a function object called with every change set.
template <class Function>
class GenericChangeListener final : public IChangeListener
{
public:
    explicit GenericChangeListener(Function function) : function(std::move(function)) {}
    void onChanges(const ChangeSet& changeSet) override { function(changeSet); }

private:
    Function function;
};

} // namespace Quelmarsh::FS
