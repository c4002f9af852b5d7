#pragma once

#include "base/fstring.h"
#include "base/fvariant.h"
#include "core/structures/lists.h"
#include "media/model/iattributeaccess.h"
#include "media/model/io/ifilter.h"
#include "media/model/io/rawfilter.h"
#include "media/model/pattributes.h"
#include "media/model/varnholdprivateattributes.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

inline Structures::Int8List bytesOf(std::initializer_list<int> values)
{
    Structures::Int8List bytes;
    for (int value : values)
        bytes.push_back(static_cast<int8>(value));
    return bytes;
}

// A fresh attribute set holding the given values (entry flags 0), with its one reference.
class AttributeSet
{
public:
    explicit AttributeSet(const std::vector<std::pair<std::string, FVariant>>& values = {})
        : set(new PAttributes)
    {
        for (const auto& [id, value] : values)
            set->set(id.c_str(), value, 0);
    }
    ~AttributeSet() { set->release(); }
    AttributeSet(const AttributeSet&) = delete;
    AttributeSet& operator=(const AttributeSet&) = delete;

    IAttributes* get() const { return set; }
    IAttributes* operator->() const { return set; }

private:
    PAttributes* set;
};

// Holds the one reference of a new filter.
class FilterRef
{
public:
    FilterRef() = default;
    explicit FilterRef(Raw::Filter* adopted) : filter(adopted) {}
    FilterRef(FilterRef&& other) noexcept : filter(std::exchange(other.filter, nullptr)) {}
    FilterRef& operator=(FilterRef&& other) noexcept
    {
        std::swap(filter, other.filter);
        return *this;
    }
    ~FilterRef()
    {
        if (filter) filter->release();
    }

    Raw::Filter* get() const { return filter; }
    Raw::Filter* operator->() const { return filter; }
    explicit operator bool() const { return filter != nullptr; }

private:
    Raw::Filter* filter = nullptr;
};

// A condition of another kind than the text filter: its value is any variant. Lives
// on the stack; its count only pretends.
class VariantCondition : public IFilter, public ICondition
{
public:
    VariantCondition(const char8* id, int32 conditionOperator, FVariant value, bool negated = false)
        : id(id), conditionOperator(conditionOperator), value(std::move(value)), negated(negated)
    {
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        if (object) *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    bool match(IAttributes*) override { return false; }
    bool isEmpty() override { return false; }
    ICondition* getCondition() override { return this; }
    ICompoundFilter* getCompound() override { return nullptr; }

    const char8* getAttributeId() override { return id.c_str(); }
    int32 getOperator() override { return conditionOperator; }
    const FVariant& getValue() override { return value; }
    bool isNegated() override { return negated; }
    int32 queryExtra() override { return 0; }
    bool isWildcard() override { return id == "*"; }

private:
    std::string id;
    int32 conditionOperator;
    FVariant value;
    bool negated;
};

// The attribute access of a registry that holds the given ids with their types; the
// display name is the id. Tests that need a record fail on their own when it is missing.
class RecordAccess : public IAttributeAccess
{
public:
    RecordAccess(std::initializer_list<std::pair<const char8*, int32>> records = {})
    {
        for (const auto& [id, type] : records)
        {
            String name(id);
            name.toWideString();
            registry._registerAttribute(id, name.text16(), type, -1, 0, nullptr, nullptr);
        }
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        if (object) *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    const char8* getAttributeGroup(const char8*) override { return nullptr; }
    const char16* getGroupName(const char8*) override { return nullptr; }
    IAttributeRecord* lookupAttributeRecord(const char8* attributeId) override
    {
        return registry.findAttribute(attributeId);
    }

private:
    VarnholdPrivateAttributes registry;
};

} // namespace Quelmarsh::QmMedia::Testing
