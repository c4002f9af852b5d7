/*
 * Walks directory entries by stepping an implementation and checking after each step what it
 * reached, letting go of it at the end or on an error.
 */
#include "system/fs/directoryiterator.h"

namespace Quelmarsh::FS
{

DirectoryIterator::DirectoryIterator(std::shared_ptr<IIteratorImpl> impl) : impl(std::move(impl))
{
    if (this->impl)
    {
        this->impl->increment();
        settle();
    }
}

DirectoryIterator& DirectoryIterator::operator++()
{
    if (impl)
    {
        impl->increment();
        settle();
    }
    return *this;
}

const DirectoryEntry& DirectoryIterator::operator*() const
{
    static const DirectoryEntry kEnd;
    return impl ? impl->current().value() : kEnd;
}

bool DirectoryIterator::operator==(const DirectoryIterator& other) const
{
    // The ends are sorted out first, so that the comparison below deals with real entries only.
    if (isEnd() || other.isEnd()) return isEnd() == other.isEnd();
    const DirectoryEntry& mine = **this;
    const DirectoryEntry& theirs = *other;
    return mine.type == theirs.type && mine.path.text() == theirs.path.text();
}

void DirectoryIterator::settle()
{
    const Result<DirectoryEntry>& current = impl->current();
    if (!current.ok())
    {
        // The error is copied before reset, since current may refer into the implementation that
        // reset lets go.
        failure = current.error();
        ok = false;
        impl.reset();
    }
    else if (current.value() == DirectoryEntry{})
        impl.reset();
}

} // namespace Quelmarsh::FS
