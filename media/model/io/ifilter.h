#pragma once

#include "base/fvariant.h"

namespace Quelmarsh::QmMedia
{

class IAttributes;
class ICondition;
class ICompoundFilter;

// A query filter: a tree of conditions and compounds. Exactly one of getCondition and
// getCompound answers a view for a well-formed filter; neither adds a reference.
class IFilter : public FUnknown
{
public:
    static constexpr FUID iid{0x82CABDEE, 0x11CA374B, 0x96656583, 0x0332CB27};

    // Whether the set passes the filter.
    virtual bool match(IAttributes* attributes) = 0;
    virtual bool isEmpty() = 0;
    virtual ICondition* getCondition() = 0;
    virtual ICompoundFilter* getCompound() = 0;

protected:
    ~IFilter() = default;
};

// One test of an attribute against a value.
class ICondition : public FUnknown
{
public:
    static constexpr FUID iid{0xC79D552F, 0x0F18EF48, 0x8D664C8B, 0xE3B0F6C9};

    // Codes of a condition's operator.
    enum Operator : int32
    {
        kInvalid = -1, // a new condition's operator before one is set
        kEqual = 0,
        kGreater = 1,
        kLess = 2,
        kGreaterOrEqual = 3,
        kLessOrEqual = 4,
        kContains = 5,
        kNotContains = 6,
        kEmpty = 7,
        kNotEmpty = 8,
        kComplex = 9,
        kRange = 10,
        kContainsWord = 11,
        kStartsWith = 12,
        kEndsWith = 13,
    };

    // NUL-terminated UTF-8, never null; "*" stands for any attribute.
    virtual const char8* getAttributeId() = 0;
    virtual int32 getOperator() = 0;
    // The value the condition owns.
    virtual const FVariant& getValue() = 0;
    virtual bool isNegated() = 0;
    virtual int32 queryExtra() = 0;
    virtual bool isWildcard() = 0;

protected:
    ~ICondition() = default;
};

// Children joined by and or or.
class ICompoundFilter : public FUnknown
{
public:
    static constexpr FUID iid{0xA6E1ACB4, 0x04A9F74D, 0xBF76BF8C, 0xA447C957};

    // Codes of a compound's operator.
    enum Operator : int32
    {
        kAnd = 0,
        kOr = 1,
    };

    virtual int32 getOperator() = 0;
    virtual int32 getCount() = 0;
    // No range test: callers stay below getCount. No reference added.
    virtual IFilter* getChild(int32 index) = 0;

protected:
    ~ICompoundFilter() = default;
};

} // namespace Quelmarsh::QmMedia
