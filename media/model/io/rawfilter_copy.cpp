/*
 * Makes the deep copy used for sending a filter, and negates a filter tree. createCopy walks the
 * source through its interfaces, so any filter implementation can be copied, and turns every
 * condition value into text. invert works in place on the nodes of this class.
 */
#include "base/fstring.h"
#include "base/stringobject.h"
#include "media/model/iattributeaccess.h"
#include "media/model/io/rawfilter.h"
#include "media/model/rawvaluetext.h"
#include "media/model/utf8strings.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::Raw
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

namespace
{

// The text a condition's value travels as: the raw text of the registry's record for
// the attribute, or the value's generic text when the registry lacks the id. Empty
// when the value has no such text.
std::string valueTextOf(IAttributeAccess* access, const char8* attributeId, const FVariant& value)
{
    bool converted = false;
    String text;
    // The generic text is used only when there is no record; a record that cannot convert the
    // value yields an empty text.
    if (IAttributeRecord* record = access->lookupAttributeRecord(attributeId))
    {
        auto* result = new StringObject;
        converted = rawValueText(record, attributeId, value, result);
        if (converted) text = *result;
        result->release();
    }
    else
    {
        converted = variantToString(text, value);
    }
    if (!converted || !makeUtf8(text)) return std::string();
    return text.text8();
}

} // namespace

Filter* Filter::createCopy(IFilter* source, IAttributeAccess* access)
{
    if (!source || !access) return nullptr;
    if (ICompoundFilter* node = source->getCompound())
    {
        Filter* copy = newCompound(node->getOperator());
        const int32 count = node->getCount();
        for (int32 index = 0; index < count; ++index)
            copy->appendChild(createCopy(node->getChild(index), access));
        return copy;
    }
    ICondition* node = source->getCondition();
    // A source of neither kind becomes an empty invalid condition, so null stays reserved for
    // missing arguments.
    if (!node) return newCondition("", kInvalid, std::string());
    const char8* id = node->getAttributeId();
    return newCondition(id, node->getOperator(), valueTextOf(access, id ? id : "", node->getValue()),
                        node->isNegated());
}

void Filter::invert()
{
    // Negation moves inward: "a = 1 and b contains x" becomes "not a = 1 or b does not contain x".
    // The node's own negation flag is left alone, so a single condition is inverted only through
    // its parent.
    for (Filter* child : children)
    {
        if (child->compound)
            child->invert();
        else if (child->conditionOperator == kContains)
            child->conditionOperator = kNotContains;
        else if (child->conditionOperator == kNotContains)
            child->conditionOperator = kContains;
        else
            child->negated = !child->negated;
    }
    compoundOperator = compoundOperator == kOr ? kAnd : kOr;
}

} // namespace Quelmarsh::QmMedia::Raw
