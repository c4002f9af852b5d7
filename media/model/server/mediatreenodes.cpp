/*
 * Adds stored values to plain tree nodes: a colour index for categories, a program and a transpose
 * lock for types. Storing and restoring handle the class's own keys first and then pass the same
 * attributes to UNode, which handles the name and the children. Clones take name, parent and
 * values, but no children.
 */
#include "media/model/server/mediatreenodes.h"

#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh::QmMedia
{

MetaClass CategoryNode::metaClassRecord("CategoryNode", &createCmObject<CategoryNode>, nullptr,
                                        &UNode::metaClassRecord);
MetaClass TypeNode::metaClassRecord("TypeNode", &createCmObject<TypeNode>, nullptr, &UNode::metaClassRecord);

namespace
{

constexpr const char8* kColorIndexKey = "ColorIndex";
constexpr const char8* kProgramKey = "gmPrg";
constexpr const char8* kTransposeLockKey = "transposeLock";

// Gives a copy the name and the parent of its original.
template <class Node>
Node* withNameAndParent(Node* copy, const UNode& original)
{
    copy->setName(original.getName());
    // Sets the copy's parent pointer only. The parent's list does not contain the copy, so
    // indexInParent answers -1 until it is inserted.
    copy->setParent(original.getParent());
    return copy;
}

} // namespace

CategoryNode::CategoryNode(const char8* name, UNode* parent, int32 colorIndex)
    : UNode(String(name), parent), colorIndex(colorIndex)
{
}

bool CategoryNode::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setInt(kColorIndexKey, colorIndex);
    return UNode::storeAttributes(attributes);
}

bool CategoryNode::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // A new node starts with 0, so -1 tells a node restored without a colour from a default one.
    if (!attributes->getInt32(kColorIndexKey, colorIndex)) colorIndex = -1;
    return UNode::restoreAttributes(attributes);
}

CategoryNode* CategoryNode::clone() const
{
    auto* copy = withNameAndParent(new CategoryNode, *this);
    copy->colorIndex = colorIndex;
    return copy;
}

// The casts wrap larger values: a program of 300 is kept as 44.
TypeNode::TypeNode(const char8* name, UNode* parent, int32 gmProgram, int32 transposeLocked)
    : UNode(String(name), parent), gmPrg(uint8(gmProgram)), transposeLock(uint8(transposeLocked))
{
}

bool TypeNode::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setInt(kProgramKey, gmPrg);
    attributes->setInt(kTransposeLockKey, transposeLock);
    return UNode::storeAttributes(attributes);
}

bool TypeNode::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // Reset first, because a missing key leaves the field untouched below. The program has no such
    // reset and keeps its value.
    transposeLock = 0;
    int64 value = 0;
    // Both reads share one variable, so each field is assigned only after its own read succeeded.
    if (attributes->getInt(kProgramKey, value)) gmPrg = uint8(value);
    if (attributes->getInt(kTransposeLockKey, value)) transposeLock = uint8(value);
    return UNode::restoreAttributes(attributes);
}

TypeNode* TypeNode::clone() const
{
    auto* copy = withNameAndParent(new TypeNode, *this);
    copy->gmPrg = gmPrg;
    copy->transposeLock = transposeLock;
    return copy;
}

} // namespace Quelmarsh::QmMedia
