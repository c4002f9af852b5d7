/*
 * Turns a composite value into one line of text and back, matching pieces to fields purely by
 * position. textFields looks up the type's field table and accepts it only when a text IO exists
 * for each declared field type. bind keeps that table, and read and write answer false without it.
 */
#include "core/itemcsvio.h"

#include "core/ioregistry.h"
#include "core/mappedfields.h"
#include "core/typeregistry.h"

namespace Quelmarsh::Core
{

ItemCSVIO::ItemCSVIO() : ItemCSVIO(',') {}

ItemCSVIO::ItemCSVIO(char separator) : separator(separator), context(new Context())
{
    context->registry = &IORegistry::instance();
}

const MappedFields* ItemCSVIO::textFields(IORegistry& registry, StringView typeName)
{
    TypeRegistry& types = TypeRegistry::instance();
    const TypeInfo* type = types.lookup(typeName);
    if (!type || !type->isRegistered()) return nullptr;
    const MappedFields& table = types.fieldsOf(type, 1);
    for (const FieldEntry& entry : table.entries())
        if (!IORegistry::textIO(registry, entry.field->typeName ? entry.field->typeName : "")) return nullptr;
    return &table;
}

bool ItemCSVIO::bind(StringView typeName)
{
    // A failed lookup stores null over an earlier binding, so read and write then refuse.
    fields = textFields(*context->registry, typeName);
    return fields != nullptr;
}

bool ItemCSVIO::write(const void* value, String& text)
{
    if (!fields || !value) return false;
    text.clear();
    bool first = true;
    for (const FieldEntry& entry : fields->entries())
    {
        String& scratch = context->scratch;
        scratch.clear();
        TextIO* io = entry.textIO();
        // A field without an address or IO still takes up an empty piece; leaving it out would
        // shift the later fields on reading.
        if (void* field = entry.resolve(const_cast<void*>(value)); io && field) io->write(field, scratch);
        if (!first) text.push_back(separator);
        first = false;
        text.append(scratch);
    }
    return true;
}

bool ItemCSVIO::read(void* value, StringView& text)
{
    if (!fields || !value || text.empty()) return false;
    StringView rest = text;
    bool morePieces = true;
    for (const FieldEntry& entry : fields->entries())
    {
        if (!morePieces) break;
        const auto cut = rest.find(separator);
        StringView piece = rest.substr(0, cut);
        // With three fields, "7,,3" hands "7" to the first, keeps the second and hands "3" to the
        // third.
        morePieces = cut != StringView::npos;
        rest = morePieces ? rest.substr(cut + 1) : StringView();
        if (piece.empty()) continue;
        TextIO* io = entry.textIO();
        if (void* field = entry.resolve(value); io && field) io->read(field, piece);
    }
    return true;
}

} // namespace Quelmarsh::Core
