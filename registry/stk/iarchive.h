#pragma once

#include "base/iptr.h"
#include "core/ireference.h"

namespace Quelmarsh::STK
{

// Loads and saves trees of records with the root type Root over one stream.
template <class Root>
class IArchive : public Core::IReference
{
public:
    virtual bool canRead() const = 0;
    // The root of the tree in the stream, or null.
    virtual IPtr<Root> read() = 0;
    // Loads the tree and copies every value field of its root into the target, which
    // must be of the root's type; false otherwise.
    virtual bool readInto(Root& target) = 0;
    virtual bool canWrite() const = 0;
    // The record and everything below it; true only when all of it reached the stream.
    virtual bool writeTree(const Root& record) = 0;
    // The record alone, as one element without children; true as above.
    virtual bool writeElement(const Root& record) = 0;
};

} // namespace Quelmarsh::STK
