#pragma once

#include "system/fs/iteratorimpl.h"

#include <memory>

namespace Quelmarsh::FS
{

// Drives an IIteratorImpl and turns its end and its errors into iterator states. The
// default iterator is the end; copies share the implementation.
class DirectoryIterator
{
public:
    DirectoryIterator() = default;
    // Stands on the first entry (or at the end, or not ok) right away.
    explicit DirectoryIterator(std::shared_ptr<IIteratorImpl> impl);

    DirectoryIterator& operator++();
    // The entry reached; the empty entry at the end.
    const DirectoryEntry& operator*() const;
    const DirectoryEntry* operator->() const { return &**this; }

    // Equal when both are at the end, or when both stand on entries of the same type
    // and path text.
    bool operator==(const DirectoryIterator& other) const;

    bool isEnd() const { return impl == nullptr; }
    // False once an error ended the walk; error() then tells which.
    bool isOk() const { return ok; }
    const Error& error() const { return failure; }

private:
    void settle();

    std::shared_ptr<IIteratorImpl> impl;
    Error failure;
    bool ok = true;
};

} // namespace Quelmarsh::FS
