#pragma once

#include "base/ftypes.h"
#include "ipc/dataobjects/idtoio.h"

#include <cstddef>

namespace Quelmarsh::DTOIPC
{

// True when the handle has a type and a value: only such values are written.
inline bool holdsValue(const Core::AnyObject& value)
{
    return value.type() && value.value();
}

// The typed-value form of a value: the has-coder byte (1 when its type has a binary
// coder attached), a length byte and a text, then the body. With a coder the text is the
// full type name and the coder writes the body; without one the text is the type's
// namespace and the body is the object stream, which names the type by its short name.
//
// Reading trusts nothing from the peer: the name must be a registered type (it is looked
// up, never entered), and a set has-coder flag needs a coder attached to that type or, when
// none is attached yet, an item form of its plain fields (read with it, attached by
// nothing but this process's own object streams). Nesting deeper than kMaxDepth, a body
// cut short and every count or length that announces more than the message holds are
// malformed. A malformed value reads as an empty value, and everything built for it is
// destroyed.
//
// Stateless: one DataIO may serve any number of connections and threads.
class DataIO final : public IDTOIO
{
public:
    // The longest type name or namespace the form carries; longer ones are refused.
    static constexpr std::size_t kMaxNameLength = 255;
    // Typed values nested in one another, the message itself being the first.
    static constexpr uint32 kMaxDepth = 64;

    // What a value that would start exactly at the end of the message means.
    enum class AtEnd
    {
        kMalformed,
        kEmptyValue, // how empty bulk items and an empty chain answer arrive
    };

    // Registers the messaging layer's types.
    DataIO();

    Core::AnyObject read(Core::BinaryCoder& coder) override;
    // False, writing nothing, for a value without a type or a value and for a type whose
    // name (or namespace) is longer than kMaxNameLength; also when any coder refuses
    // its part (a bulk name, an argument count, a nested value): the stream is then
    // left exactly as it was.
    bool write(const Core::AnyObject& value, Core::BinaryCoder& coder) override;

    // The same for values nested in messages; the message coders call these. A refused
    // nested value may leave part of it written: the outermost write discards it.
    static bool writeValue(const Core::AnyObject& value, Core::BinaryCoder& coder);
    // False when malformed; `value` is then empty.
    static bool readValue(Core::BinaryCoder& coder, Core::AnyObject& value, AtEnd atEnd);
};

} // namespace Quelmarsh::DTOIPC
