#pragma once

#include "core/iio.h"
#include "core/simplereference.h"
#include "core/string.h"
#include "core/stringview.h"

namespace Quelmarsh::Core
{

class IORegistry;
class MappedFields;

// The text form of a composite type as one line: its plain fields' texts joined by a
// separator, in field order, without quoting or escaping. The scratch text sits in the
// shared context, so an IO and its copies serve one thread at a time.
class ItemCSVIO final : public TextIO
{
public:
    struct Context : SimpleReference<int32>
    {
        IORegistry* registry = nullptr;
        String scratch; // receives each field's text
    };

    ItemCSVIO();
    explicit ItemCSVIO(char separator);

    // Takes the type's plain fields once every field type has its text IO. False,
    // leaving the IO unbound, for an unregistered type or a field without a text IO.
    bool bind(StringView typeName);

    // Piece i goes to field i; empty and missing pieces keep their fields, extra pieces
    // are ignored. False only for the empty text (or an unbound IO).
    bool read(void* value, StringView& text) override;
    // Never fails once bound; a type without fields gives the empty text.
    bool write(const void* value, String& text) override;

    // The type's plain fields, once the registry has a text IO for every field's
    // declared type; null when the type is unknown or a field type has none.
    static const MappedFields* textFields(IORegistry& registry, StringView typeName);

private:
    char separator = ',';
    SharedContext<Context> context;
    const MappedFields* fields = nullptr; // the type registry's cached table
};

} // namespace Quelmarsh::Core
