#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/stringview.h"

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::Core::IO
{

// Writes registered objects, with their child objects, as the binary object stream:
// 0x0A, the wire name, the fields that differ from the default instance, the children,
// 0x21. One writer serves one thread at a time.
class IObjectWriter
{
public:
    // Open flag: leave out the fields declared skippable.
    static constexpr uint32 kSkipFlaggedFields = 8;

    virtual bool isOpen() const = 0;
    // Starts a fresh state on the stream, holding its own reference to it.
    virtual void open(IBStream* stream, uint32 flags) = 0;
    // The object and its children; an empty view writes the null object 0x21.
    virtual void write(const Any& object) = 0;
    // The object's header and fields, no children.
    virtual void writeShallow(const Any& object) = 0;
    // Deletes the writer.
    virtual void destroy() = 0;

protected:
    ~IObjectWriter() = default;
};

// Reads objects of the binary object stream back: one root with its children per read.
// One reader serves one thread at a time.
class IObjectReader
{
public:
    // Open flag: when no child slot after the current one takes a child, search again
    // from the parent's first slot.
    static constexpr uint32 kRestartChildSearch = 2;

    virtual bool isOpen() const = 0;
    // Starts a fresh state on the stream, holding its own reference to it; the type
    // prefix becomes empty.
    virtual void open(IBStream* stream, uint32 flags) = 0;
    // Wire names are looked up as prefix + "::" + name; an empty prefix looks up the
    // name alone.
    virtual void setTypePrefix(StringView prefix) = 0;
    // The next root object, owned by the caller (free it through its type's destroy),
    // or an empty view when the stream holds no well-formed object here.
    virtual Any read() = 0;
    // Deletes the reader.
    virtual void destroy() = 0;

protected:
    ~IObjectReader() = default;
};

} // namespace Quelmarsh::Core::IO
