#pragma once

#include "base/funknownimpl.h"
#include "base/fvariant.h"
#include "core/structures/lists.h"
#include "media/model/io/ifilter.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class FStreamer;
class IBStream;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IAttributeAccess;
}

namespace Quelmarsh::QmMedia::Raw
{

namespace Detail
{

// The condition and the compound interface both call their operator getOperator;
// these bridges give the two their own names in the one class that offers both.
class ConditionView : public ICondition
{
public:
    int32 getOperator() final { return getConditionOperator(); }
    virtual int32 getConditionOperator() = 0;

protected:
    ~ConditionView() = default;
};

class CompoundView : public ICompoundFilter
{
public:
    int32 getOperator() final { return getCompoundOperator(); }
    virtual int32 getCompoundOperator() = 0;

protected:
    ~CompoundView() = default;
};

} // namespace Detail

// The filter of both sides: one node class for conditions and compounds, whose
// condition values are always text. Whoever builds a node decides its kind once and
// hands it out finished; after that only invert changes it, while its builder still
// holds it. A compound never holds an empty child slot. getValue rebuilds the value
// view on every call, so one condition serves one thread at a time.
class Filter : public FUnknownImpl::ImplementsImpl<IFilter, Detail::ConditionView, Detail::CompoundView>
{
public:
    // New nodes with one reference, the caller's.
    static Filter* newCondition(const char8* attributeId, int32 conditionOperator, std::string valueText,
                                bool negated = false);
    static Filter* newCompound(int32 compoundOperator);

    // IFilter
    bool match(IAttributes* attributes) override;
    bool isEmpty() override;
    ICondition* getCondition() override;
    ICompoundFilter* getCompound() override;

    // ICondition
    const char8* getAttributeId() override;
    int32 getConditionOperator() override;
    const FVariant& getValue() override;
    bool isNegated() override;
    int32 queryExtra() override;
    bool isWildcard() override;

    // ICompoundFilter
    int32 getCompoundOperator() override;
    int32 getCount() override;
    IFilter* getChild(int32 index) override;

    // Takes over the caller's reference; a null child is not added.
    void appendChild(Filter* adopted);
    const std::string& getValueText() const { return valueText; }

    // A deep copy whose values are the texts that the registry's records give them;
    // null when either argument is null.
    static Filter* createCopy(IFilter* source, IAttributeAccess* access);
    // Rewrites a compound to mean its negation: compound children are inverted in
    // turn, contains and not-contains swap, other conditions toggle their negation,
    // and and or swap.
    void invert();

    // The binary form, little-endian: a copy made by createCopy, written from the
    // start of the vector.
    static void writeBinary(IFilter* filter, Structures::Int8List& bytes, IAttributeAccess* access);
    // Writes a filter (null or neither kind: the empty tag) as it is; false when a
    // write fell short.
    static bool writeTo(IFilter* filter, FStreamer& streamer);
    // A new filter, or null for the empty tag, an unknown tag, a short read, a
    // negative text length, a compound with an unreadable child or nesting deeper
    // than kMaxDepth.
    static Filter* readBinary(IBStream* stream);
    static IFilter* readFilter(IBStream* stream);

    // Compounds nested deeper than this are refused by the reader.
    static constexpr int32 kMaxDepth = 64;

    static std::string conditionOperatorText(int32 conditionOperator);
    static std::string compoundOperatorText(int32 compoundOperator);

protected:
    ~Filter() override;

private:
    Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool matchCompound(IAttributes* attributes);
    static Filter* read(FStreamer& streamer, int32 depth);

    bool compound = false;
    std::vector<Filter*> children;
    int32 compoundOperator = ICompoundFilter::kAnd;
    std::string attributeId;
    int32 conditionOperator = ICondition::kInvalid;
    bool negated = false;
    std::string valueText;
    FVariant valueView;
};

} // namespace Quelmarsh::QmMedia::Raw
