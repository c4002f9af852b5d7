#pragma once

#include "core/binarycoder.h"
#include "core/iio.h"
#include "core/ioregistry.h"
#include "core/structures/lists.h"
#include "core/texttovalue.h"

#include <limits>

namespace Quelmarsh::Core
{

// The registered name of a list type's element type; specialised per list type.
template <class List>
struct ListElementType;

#define QM_LIST_ELEMENT_TYPE(List, Name)                                                                     \
    template <>                                                                                              \
    struct ListElementType<List>                                                                             \
    {                                                                                                        \
        static constexpr const char* name = Name;                                                            \
    };
QM_LIST_ELEMENT_TYPE(Structures::StringList, "Core::String")
QM_LIST_ELEMENT_TYPE(Structures::Int8List, "int8")
QM_LIST_ELEMENT_TYPE(Structures::UInt8List, "uint8")
QM_LIST_ELEMENT_TYPE(Structures::Int16List, "int16")
QM_LIST_ELEMENT_TYPE(Structures::UInt16List, "uint16")
QM_LIST_ELEMENT_TYPE(Structures::Int32List, "int32")
QM_LIST_ELEMENT_TYPE(Structures::UInt32List, "uint32")
QM_LIST_ELEMENT_TYPE(Structures::Int64List, "int64")
QM_LIST_ELEMENT_TYPE(Structures::UInt64List, "uint64")
QM_LIST_ELEMENT_TYPE(Structures::FloatList, "float")
QM_LIST_ELEMENT_TYPE(Structures::DoubleList, "double")
#undef QM_LIST_ELEMENT_TYPE

// Binary form of a list: the element count as a 32-bit number, then every element in
// its own binary form. The element IO is the registry's for the element type.
template <class List>
class ListDataIO final : public BinaryIO
{
public:
    explicit ListDataIO(IORegistry& registry = IORegistry::instance()) : registry(&registry) {}

    // A count larger than the bytes left is refused before the list grows (every element
    // form takes at least one byte). A short list fails with the announced number of
    // elements, those after the failed one at their default.
    bool read(void* value, BinaryCoder& coder) override
    {
        List& list = *static_cast<List*>(value);
        BinaryIO* io = IORegistry::dataIO(*registry, ListElementType<List>::name);
        if (!io) return false;
        list.clear();
        uint32 count = 0;
        if (!coder.readNumber(count) || !coder.canFollow(count)) return false;
        list.resize(count);
        for (auto& element : list)
        {
            if (!io->read(&element, coder)) return false;
        }
        return true;
    }

    bool write(const void* value, BinaryCoder& coder) override
    {
        const List& list = *static_cast<const List*>(value);
        BinaryIO* io = IORegistry::dataIO(*registry, ListElementType<List>::name);
        if (!io || list.size() > std::numeric_limits<uint32>::max() ||
            !coder.writeNumber(uint32(list.size())))
            return false;
        for (const auto& element : list)
        {
            if (!io->write(&element, coder)) return false;
        }
        return true;
    }

private:
    IORegistry* registry;
};

// Text form of a list: the elements' texts joined by the separator, without escaping,
// so an element holding the separator or an empty text does not come back as written.
template <class List>
class ListTextIO final : public TextIO
{
public:
    explicit ListTextIO(IORegistry& registry = IORegistry::instance(), char separator = '|')
        : registry(&registry), separator(separator)
    {
    }

    // Empty pieces are dropped; a piece that fails leaves it and the later elements 0.
    bool read(void* value, StringView& text) override
    {
        List& list = *static_cast<List*>(value);
        TextIO* io = IORegistry::textIO(*registry, ListElementType<List>::name);
        if (!io) return false;
        const auto pieces = splitText(text.data(), text.size(), separator, true);
        list.clear();
        list.resize(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            StringView piece = pieces[i];
            if (!io->read(&list[i], piece)) return false;
        }
        return true;
    }

    // A failed element leaves the text written so far, ending in the separator.
    bool write(const void* value, String& text) override
    {
        const List& list = *static_cast<const List*>(value);
        TextIO* io = IORegistry::textIO(*registry, ListElementType<List>::name);
        text.clear();
        if (!io) return false;
        String scratch;
        bool first = true;
        for (const auto& element : list)
        {
            if (!first) text += separator;
            first = false;
            if (!io->write(&element, scratch)) return false;
            text += scratch;
        }
        return true;
    }

private:
    IORegistry* registry;
    char separator;
};

namespace DefaultSerializers
{
// The registered list serializers: each call runs a list IO bound to the process-wide
// IO registry.
template <template <class> class ListIO, class In, class Out>
struct ListIOAdapter
{
    using Input = In;
    using Output = Out;
    template <class List>
    static bool read(List& list, Input& input)
    {
        ListIO<List> io;
        return io.read(&list, input);
    }
    template <class List>
    static bool write(const List& list, Output& output)
    {
        ListIO<List> io;
        return io.write(&list, output);
    }
};
using ListData = ListIOAdapter<ListDataIO, BinaryCoder, BinaryCoder>;
using ListText = ListIOAdapter<ListTextIO, StringView, String>;
} // namespace DefaultSerializers

} // namespace Quelmarsh::Core
