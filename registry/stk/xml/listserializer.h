#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/typerepository.h"
#include "registry/stk/ivalueserializer.h"

#include <cstddef>
#include <memory>

namespace Quelmarsh::STK
{

// What a list serializer needs of one list type: its element type and the elements.
// List addresses point to a list of that type.
class IListAccess
{
public:
    virtual ~IListAccess() = default;
    virtual RTK::TypeId listType() const = 0;
    virtual RTK::TypeId elementType() const = 0;
    virtual std::size_t size(const void* list) const = 0;
    virtual void resize(void* list, std::size_t count) const = 0;
    virtual void* element(void* list, std::size_t index) const = 0;
    virtual const void* element(const void* list, std::size_t index) const = 0;
};

// The access to a std::vector-like List.
template <class List>
class ListAccess final : public IListAccess
{
public:
    RTK::TypeId listType() const override { return RTK::typeIdOf<List>(); }
    RTK::TypeId elementType() const override { return RTK::typeIdOf<typename List::value_type>(); }
    std::size_t size(const void* list) const override { return get(list).size(); }
    void resize(void* list, std::size_t count) const override { get(list).resize(count); }
    void* element(void* list, std::size_t index) const override { return &get(list)[index]; }
    const void* element(const void* list, std::size_t index) const override { return &get(list)[index]; }

private:
    static List& get(void* list) { return *static_cast<List*>(list); }
    static const List& get(const void* list) { return *static_cast<const List*>(list); }
};

namespace XML
{

// The text form of a list whose element type has a serializer: the elements' texts
// joined by "|", without escaping.
//   to text:   "|" goes before an element only when the text so far is not empty, so
//              empty element texts at the front leave no trace
//   from text: an empty or blank (" \t\r\n") text leaves the list alone; otherwise the
//              list takes one element per "|"-separated piece, empty pieces included,
//              each converted by the element serializer
// Both answer true.
class ObjectRefSerializer
{
public:
    ObjectRefSerializer(std::shared_ptr<const IValueSerializer> element,
                        std::shared_ptr<const IListAccess> list, RTK::TypeId listType);

    bool fromText(Core::StringView text, void* list) const;
    bool toText(const void* list, Core::String& text) const;
    RTK::TypeId typeId() const { return listType; }

private:
    std::shared_ptr<const IValueSerializer> element;
    std::shared_ptr<const IListAccess> list;
    RTK::TypeId listType;
};

} // namespace XML
} // namespace Quelmarsh::STK
