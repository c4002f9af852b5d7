/*
 * Writes a composite value as name-value pairs and reads such pairs back by name, so their order
 * in the text is free. bind takes its field table from ItemCSVIO::textFields and builds the name
 * map that read searches. write leaves out default values while read touches only named fields, so
 * a full round trip needs a target that starts out as the default instance.
 */
#include "core/itemkeyvalueio.h"

#include "core/ioregistry.h"
#include "core/itemcsvio.h"
#include "core/mappedfields.h"

namespace Quelmarsh::Core
{
namespace
{

StringView fieldName(const FieldEntry& entry)
{
    return entry.field->name ? StringView(entry.field->name) : StringView();
}

// True when the type can tell and the value equals the same field of the default.
bool equalsDefault(const FieldEntry& entry, const void* value, const void* defaultObject)
{
    // Without a default object or an equality function the answer is false, and the field is
    // written to be on the safe side.
    if (!defaultObject || !entry.valueType || !entry.valueType->equals) return false;
    const void* defaultValue = entry.resolve(const_cast<void*>(defaultObject));
    return defaultValue && entry.valueType->equals(value, defaultValue);
}

} // namespace

ItemKeyValueIO::ItemKeyValueIO() : ItemKeyValueIO(';', ':') {}

ItemKeyValueIO::ItemKeyValueIO(char pairSeparator, char keyValueSeparator)
    : pairSeparator(pairSeparator), keyValueSeparator(keyValueSeparator), context(new Context())
{
    context->registry = &IORegistry::instance();
}

bool ItemKeyValueIO::bind(StringView typeName)
{
    fields = ItemCSVIO::textFields(*context->registry, typeName);
    if (!fields) return false;
    // Binding again to another type would otherwise still find the earlier type's entries. The map
    // holds addresses into the cached table, not copies.
    context->fieldsByName.clear();
    for (const FieldEntry& entry : fields->entries())
        context->fieldsByName[fieldName(entry)] = &entry;
    return true;
}

bool ItemKeyValueIO::write(const void* value, String& text)
{
    if (!fields || !value) return false;
    text.clear();
    const void* defaultObject = fields->type()->defaultInstance.load();
    bool first = true;
    for (const FieldEntry& entry : fields->entries())
    {
        void* field = entry.resolve(const_cast<void*>(value));
        TextIO* io = entry.textIO();
        // Skipped before the separator is added, so a left-out field leaves no stray separator
        // behind, even when it is the first one.
        if (!field || !io || equalsDefault(entry, field, defaultObject)) continue;
        if (!first) text.push_back(pairSeparator);
        first = false;
        text.append(fieldName(entry));
        text.push_back(keyValueSeparator);
        String& scratch = context->scratch;
        scratch.clear();
        io->write(field, scratch);
        text.append(scratch);
    }
    return true;
}

bool ItemKeyValueIO::read(void* value, StringView& text)
{
    if (!fields || !value || text.empty()) return false;
    StringView rest = text;
    for (bool morePieces = true; morePieces;)
    {
        const auto cut = rest.find(pairSeparator);
        const StringView piece = rest.substr(0, cut);
        // Updated before the skips below, since each continue goes straight to the loop condition.
        // A name that occurs twice is read twice, the later pair last.
        morePieces = cut != StringView::npos;
        rest = morePieces ? rest.substr(cut + 1) : StringView();

        const auto nameEnd = piece.find(keyValueSeparator);
        if (nameEnd == StringView::npos) continue; // no value text: skipped
        const auto found = context->fieldsByName.find(piece.substr(0, nameEnd));
        if (found == context->fieldsByName.end()) continue;
        StringView fieldText = piece.substr(nameEnd + 1);
        // "name:Kick:x" hands on "Kick"; without a second separator the whole rest is kept.
        // "name:" hands on an empty text, which still reaches the field's IO, unlike an empty
        // piece in ItemCSVIO.
        fieldText = fieldText.substr(0, fieldText.find(keyValueSeparator));
        const FieldEntry& entry = *found->second;
        TextIO* io = entry.textIO();
        if (void* field = entry.resolve(value); io && field) io->read(field, fieldText);
    }
    return true;
}

} // namespace Quelmarsh::Core
