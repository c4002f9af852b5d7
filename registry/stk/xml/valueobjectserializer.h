#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "core/texttovalue.h"
#include "ipc/reflection/ireflectedtype.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::STK::XML
{

// The text form of a reflected value object T: "name:text" for each field in the
// type's field order, joined by ";", each text from the serializer that Format
// registered for the field's type. Nothing is escaped, so a ":" or ";" inside a text
// breaks the form; byte strings that may hold them travel Base64-encoded.
//   to text:   transient fields are left out; a field whose type has no serializer
//              ends the text there and answers false
//   from text: each ";"-separated part is cut at ":" (empty pieces dropped); the first
//              piece names the field and the second is its text, further pieces are
//              ignored. Parts without a piece and unknown names are skipped, a name
//              without a text changes nothing; a field whose type has no serializer
//              ends reading there and answers false
template <class T, class Format>
struct ValueObjectSerializer
{
    using Value = T;

    static RTK::TypeId typeId() { return T::registerType(); }

    static bool toText(const T& value, Core::String& text)
    {
        text.clear();
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(typeId());
        if (!type) return false;
        Core::String piece;
        bool first = true;
        for (const RTK::IField* field : type->fields())
        {
            if (field->isTransient()) continue;
            const auto* serializer = Format::instance().serializer(field->typeId());
            if (!serializer) return false;
            if (!first) text += ';';
            first = false;
            serializer->toText(field->address(&value), piece);
            text += field->name();
            text += ':';
            text += piece;
        }
        return true;
    }

    static bool fromText(Core::StringView text, T& value)
    {
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(typeId());
        if (!type) return false;
        for (Core::StringView part : Core::splitText(text, ';', false))
        {
            const auto pieces = Core::splitText(part, ':', true);
            if (pieces.empty()) continue;
            const RTK::IField* field = type->findField(pieces[0]);
            if (!field) continue;
            const auto* serializer = Format::instance().serializer(field->typeId());
            if (!serializer) return false;
            if (pieces.size() >= 2) serializer->fromText(pieces[1], field->address(&value));
        }
        return true;
    }
};

} // namespace Quelmarsh::STK::XML
