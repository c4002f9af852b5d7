/*
 * Converts text to numbers, and to variants by an attribute's type. Both public functions share
 * one strict reader, which takes a number just when it uses up the whole text. A failed conversion
 * leaves the caller's value as it was.
 */
#include "client/testhost/attributevalue.h"

#include "media/model/iattributerecord.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace Quelmarsh::TestHost
{

namespace
{

// The number the whole text spells; the error of from_chars, or invalid_argument when
// text is left over.
template <class Number>
std::errc readNumber(const std::string& text, Number& number)
{
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that does not fit: "12ab" reads 12 with stop at 'a',
    // which the test against end turns into invalid_argument.
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc()) return error;
    return stop == end ? std::errc() : std::errc::invalid_argument;
}

} // namespace

std::optional<int64> wholeNumberOf(const std::string& text)
{
    int64 number = 0;
    if (readNumber(text, number) != std::errc()) return std::nullopt;
    return number;
}

bool attributeValueOf(int32 type, const std::string& attributeId, const std::string& text, FVariant& value,
                      std::string& problem)
{
    // Starts as an error so that a type without a case ends in the message below.
    std::errc error = std::errc::invalid_argument;
    switch (type)
    {
    case QmMedia::kAttributeText:
    case QmMedia::kAttributeUrl:
    {
        // Assigned, the value keeps a copy: it outlives the text it was made of.
        const FVariant borrowed(text.c_str());
        value = borrowed;
        return true;
    }
    case QmMedia::kAttributeInteger:
    case QmMedia::kAttributeYesNo:
    case QmMedia::kAttributeDepth:
    {
        int64 number = 0;
        error = readNumber(text, number);
        if (error == std::errc()) value.setInt(number);
        break;
    }
    case QmMedia::kAttributeReal:
    {
        double number = 0;
        error = readNumber(text, number);
        // from_chars accepts "inf" and "nan" for a double, so these are turned away here.
        if (error == std::errc() && !std::isfinite(number)) error = std::errc::invalid_argument;
        if (error == std::errc()) value.setFloat(number);
        break;
    }
    default:
        break;
    }
    if (error == std::errc()) return true;
    // An integer of 9223372036854775808 gets the range wording, "abc" the other.
    problem = error == std::errc::result_out_of_range
                  ? "not a number in range for " + attributeId + ": " + text
                  : "\"" + text + "\" is no value of " + attributeId;
    return false;
}

} // namespace Quelmarsh::TestHost
