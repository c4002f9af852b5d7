/*
 * Converts lists to and from joined text without knowing their type: the list access sizes the
 * list and finds element addresses, and the element serializer converts the text at each.
 */
#include "registry/stk/xml/listserializer.h"

#include "core/texttovalue.h"

namespace Quelmarsh::STK::XML
{

ObjectRefSerializer::ObjectRefSerializer(std::shared_ptr<const IValueSerializer> element,
                                         std::shared_ptr<const IListAccess> list, RTK::TypeId listType)
    : element(std::move(element)), list(std::move(list)), listType(listType)
{
}

bool ObjectRefSerializer::fromText(Core::StringView text, void* value) const
{
    if (text.find_first_not_of(" \t\r\n") == Core::StringView::npos) return true;
    const auto pieces = Core::splitText(text, '|', false);
    // Elements that survive the resize keep their values until converted: "1||3" over the numbers
    // {7, 8} gives {1, 8, 3} if empty text leaves a number alone.
    list->resize(value, pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        element->fromText(pieces[i], list->element(value, i));
    return true;
}

bool ObjectRefSerializer::toText(const void* value, Core::String& text) const
{
    text.clear();
    Core::String piece;
    const std::size_t count = list->size(value);
    for (std::size_t i = 0; i < count; ++i)
    {
        element->toText(list->element(value, i), piece);
        if (!text.empty()) text += '|';
        text += piece;
    }
    return true;
}

} // namespace Quelmarsh::STK::XML
