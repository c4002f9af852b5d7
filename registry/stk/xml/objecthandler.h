#pragma once

#include "base/ftypes.h"
#include "core/ireference.h"
#include "core/referenceimpl.h"
#include "core/stringview.h"
#include "ipc/reflection/typerepository.h"
#include "registry/dtk/aggregates.h"
#include "system/xml/iparser.h"

#include <map>
#include <vector>

namespace Quelmarsh::STK
{

namespace XML
{

// The attributes of a start tag by name.
using AttributeMap = std::map<Core::String, Core::String, std::less<>>;

// Hears the parse events of the XML tags themselves.
class ITagHandler
{
public:
    virtual ~ITagHandler() = default;
    virtual void startTag(Core::StringView name, const AttributeMap& attributes) = 0;
    virtual void endTag(Core::StringView name) = 0;
    virtual void characters(Core::StringView text) = 0;
    virtual void comment(Core::StringView text) = 0;
};
} // namespace XML

// Puts a child record into its parent.
template <class Root>
class ICompositorHandler
{
public:
    virtual ~ICompositorHandler() = default;
    // False when no child collection of the parent takes the child (it is dropped).
    virtual bool addChild(Root& parent, Root& child) = 0;
};

namespace XML
{

// What a reader tells while it builds a tree: each record begun and ended, in nesting
// order, and each child for its parent, the record begun last.
template <class Root>
class IObjectHandler : public Core::IReference, public ITagHandler, public ICompositorHandler<Root>
{
public:
    virtual void beginRecord(Root& record) = 0;
    virtual void endRecord() = 0;
    // Forgets every open record, before a new tree is read.
    virtual void reset() = 0;
};

// Places children in the child collections of their parents with a forward-only
// cursor per open record: its type's collections and the one in use. A child goes to
// the first collection, from the one in use on, whose element type it is or derives
// from; a collection that is full (a single child place that is taken) is passed
// when it is not the last, so children must come in the order of their collections
// and one that arrives after its collection was passed is dropped. A record without
// child collections takes no children. Tags are ignored.
template <class Root>
class ObjectHandler final : public Core::ReferenceImpl<IObjectHandler<Root>>
{
public:
    void startTag(Core::StringView, const AttributeMap&) override {}
    void endTag(Core::StringView) override {}
    void characters(Core::StringView) override {}
    void comment(Core::StringView) override {}

    void beginRecord(Root& record) override
    {
        Cursor cursor;
        if (const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(record.reflectedTypeId()))
            cursor.collections = RTK::Aggregates::Provider<Root>::instance().aggregates(*type);
        cursors.push_back(std::move(cursor));
    }

    void endRecord() override
    {
        if (!cursors.empty()) cursors.pop_back();
    }

    void reset() override { cursors.clear(); }

    bool addChild(Root& parent, Root& child) override
    {
        if (cursors.empty()) return false;
        Cursor& cursor = cursors.back();
        const auto& list = cursor.collections;
        if (cursor.index >= list.size()) return false;
        const RTK::Aggregates::IAggregate<Root>* current = list[cursor.index];
        if (current->capacity() >= 0 && current->count(parent) >= uint32(current->capacity()))
        {
            if (cursor.index + 1 == list.size()) return false;
            ++cursor.index;
        }
        const RTK::IReflectedType* childType = RTK::TypeRepository::reflectedType(child.reflectedTypeId());
        if (!childType) return false;
        for (std::size_t i = cursor.index; i < list.size(); ++i)
        {
            if (!childType->isA(list[i]->elementType())) continue;
            cursor.index = i;
            return list[i]->append(parent, &child);
        }
        return false;
    }

private:
    // One per open record, its own collections: a record without any takes no child.
    struct Cursor
    {
        RTK::Aggregates::AggregateList<Root> collections;
        std::size_t index = 0;
    };

    std::vector<Cursor> cursors;
};

} // namespace XML
} // namespace Quelmarsh::STK
