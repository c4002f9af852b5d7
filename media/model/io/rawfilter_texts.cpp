/*
 * Gives the readable text of condition and compound operators. Each text has a space on both
 * sides, so it can be placed directly between two operands, as in "a" + " = " + "b". Codes outside
 * the lists still get a text instead of failing.
 */
#include "media/model/io/rawfilter.h"

namespace Quelmarsh::QmMedia::Raw
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

std::string Filter::conditionOperatorText(int32 conditionOperator)
{
    switch (conditionOperator)
    {
    case kEqual:
        return " = ";
    case kGreater:
        return " > ";
    case kLess:
        return " < ";
    case kGreaterOrEqual:
        return " >= ";
    case kLessOrEqual:
        return " <= ";
    case kContains:
        return " <contains> ";
    case kNotContains:
        return " <!contains> ";
    case kEmpty:
        return " <empty> ";
    case kNotEmpty:
        return " <!empty> ";
    case kComplex:
        return " <complex> ";
    case kRange:
        return " <range> ";
    case kContainsWord:
        return " <containsW> ";
    case kStartsWith:
        return " <startsWith> ";
    case kEndsWith:
        return " <endsWith> ";
    case kInvalid:
        return " <invalid> ";
    default:
        // Keeps the number visible: an unlisted code 1234 gives " <1234> ".
        return " <" + std::to_string(conditionOperator) + "> ";
    }
}

std::string Filter::compoundOperatorText(int32 compoundOperator)
{
    switch (compoundOperator)
    {
    case kAnd:
        return " AND ";
    case kOr:
        return " OR ";
    default:
        // Compound codes have only two valid values, so the number is not shown here.
        return " ERROR ";
    }
}

} // namespace Quelmarsh::QmMedia::Raw
