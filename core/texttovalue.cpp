/*
 * Reads booleans, numbers and strings from the front of a text view, and splits text at a
 * separator. Each textToValue overload first trims blanks from both ends of the caller's view. On
 * success it also removes what it has read, so the caller can go on with the rest; on failure the
 * trimmed view stays whole.
 */
#include "core/texttovalue.h"

#include "core/platform/cnumbers.h"

#include <array>
#include <type_traits>

namespace Quelmarsh::Core
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Reads digits up to the first other character, with a leading minus for signed types only. value
// is 0 after a failure. A number too large for T wraps: "300" read as uint8 gives 44.
template <class T>
bool readInteger(T& value, StringView& text)
{
    using Unsigned = std::make_unsigned_t<T>;
    text = trimBlanks(text);
    value = 0;
    std::size_t used = 0;
    bool negative = false;
    if constexpr (std::is_signed_v<T>)
        if (!text.empty() && text[0] == '-')
        {
            negative = true;
            used = 1;
        }
    const std::size_t firstDigit = used;
    // Unsigned arithmetic wraps where signed would be undefined, and it also covers the lowest
    // value: "-128" as int8 builds 128, negates to 128 again and converts to -128.
    Unsigned number = 0;
    for (; used < text.size() && text[used] >= '0' && text[used] <= '9'; ++used)
        number = Unsigned(number * 10u + Unsigned(text[used] - '0'));
    // Catches a lone minus as well as text that starts with no digit.
    if (used == firstDigit) return false;
    if (negative) number = Unsigned(Unsigned(0) - number);
    value = static_cast<T>(number);
    text.remove_prefix(used);
    return true;
}

// The C library wants a terminated text; short views are copied to the stack.
template <class T, class Parse>
bool readFloating(T& value, StringView& text, Parse parse)
{
    text = trimBlanks(text);
    if (text.empty()) return false;
    std::array<char, 128> small;
    String large;
    char* copy = small.data();
    // Strictly smaller, to leave room for the terminator: 127 characters still fit the array.
    if (text.size() < small.size())
        text.copy(small.data(), text.size());
    else
    {
        large.assign(text);
        copy = large.data();
    }
    copy[text.size()] = '\0';
    char* end = copy;
    const T parsed = parse(copy, &end);
    // The parser moves end past what it used, so no movement means no number. "123.456e-2|7.5"
    // gives 1.23456 and leaves "|7.5".
    if (end == copy) return false;
    value = parsed;
    text.remove_prefix(std::size_t(end - copy));
    return true;
}

} // namespace

StringView trimBlanks(StringView text)
{
    std::size_t last = text.size();
    while (last > 0 && isBlank(text[last - 1]))
        --last;
    if (last == 0) return {};
    std::size_t first = 0;
    // Needs no bounds check, because last > 0 means that a character other than a blank exists.
    while (isBlank(text[first]))
        ++first;
    return text.substr(first, last - first);
}

bool textToValue(bool& value, StringView& text)
{
    text = trimBlanks(text);
    static constexpr struct
    {
        StringView word;
        bool value;
    } keywords[] = {{"0", false}, {"1", true}, {"true", true}, {"false", false}};
    for (const auto& keyword : keywords)
    {
        if (text.size() < keyword.word.size()) continue;
        bool same = true;
        // Only the text is lowered, so the words in the table must be lower case. A match at the
        // front is enough: "TRUE|x" gives true and leaves "|x".
        for (std::size_t i = 0; i < keyword.word.size() && same; ++i)
            same = lowerAscii(text[i]) == keyword.word[i];
        if (same)
        {
            value = keyword.value;
            text.remove_prefix(keyword.word.size());
            return true;
        }
    }
    return false;
}

bool textToValue(uint8& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(uint16& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(uint32& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(uint64& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(int8& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(int16& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(int32& value, StringView& text)
{
    return readInteger(value, text);
}
bool textToValue(int64& value, StringView& text)
{
    return readInteger(value, text);
}

bool textToValue(float& value, StringView& text)
{
    return readFloating(value, text, &Platform::parseFloatC);
}

bool textToValue(double& value, StringView& text)
{
    return readFloating(value, text, &Platform::parseDoubleC);
}

bool textToValue(String& value, StringView& text)
{
    text = trimBlanks(text);
    value.assign(text);
    text.remove_prefix(text.size());
    return true;
}

// The pieces point into the caller's text, which must outlive them. "a,,b" gives three pieces, or
// two with skipEmpty.
std::vector<StringView> splitText(const char* text, uint64 length, char separator, bool skipEmpty)
{
    const StringView whole(text, length);
    std::vector<StringView> pieces;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t found = whole.find(separator, start);
        const std::size_t end = found == StringView::npos ? whole.size() : found;
        if (!skipEmpty || end > start) pieces.push_back(whole.substr(start, end - start));
        if (found == StringView::npos) return pieces;
        // After a trailing separator start equals the size, which find and substr accept, so "a,"
        // ends with an empty piece.
        start = found + 1;
    }
}

} // namespace Quelmarsh::Core
