#pragma once

#include "core/iio.h"
#include "core/simplereference.h"
#include "core/string.h"
#include "core/stringview.h"

#include <map>

namespace Quelmarsh::Core
{

class IORegistry;
class MappedFields;
struct FieldEntry;

// The text form of a composite type as name-value pairs ("id:7;name:Kick"), in field
// order, leaving out fields equal to the type's default instance; no quoting or
// escaping. The scratch text sits in the shared context, so an IO and its copies serve
// one thread at a time.
class ItemKeyValueIO final : public TextIO
{
public:
    struct Context : SimpleReference<int32>
    {
        IORegistry* registry = nullptr;
        // Byte-wise order; of two fields with one name the later one is kept.
        std::map<StringView, const FieldEntry*> fieldsByName;
        String scratch; // receives each field's text
    };

    ItemKeyValueIO();
    ItemKeyValueIO(char pairSeparator, char keyValueSeparator);

    // As ItemCSVIO::bind, and enters every field under its name.
    bool bind(StringView typeName);

    // Pairs with an unknown name, and pieces without a key-value separator, are skipped;
    // a value ends at the next key-value separator. False only for the empty text (or
    // an unbound IO).
    bool read(void* value, StringView& text) override;
    // Never fails once bound; a value equal to the default in every field gives "".
    bool write(const void* value, String& text) override;

private:
    char pairSeparator = ';';
    char keyValueSeparator = ':';
    SharedContext<Context> context;
    const MappedFields* fields = nullptr; // the type registry's cached table
};

} // namespace Quelmarsh::Core
