/*
 * Converts the built-in value types to and from attribute text. fromText and toText pick their
 * branch by type at compile time; the last branch takes what is left, which among the instantiated
 * types is Core::Path. Numbers and characters go through streams fixed to the classic locale, so
 * the global locale cannot change a decimal point or group digits. A new type needs a fitting
 * branch, an instantiation below and its extern twin in the header.
 */
#include "registry/stk/xml/defaultserializer.h"

#include "base/codepage.h"
#include "base/platform/encoding.h"
#include "core/texttovalue.h"
#include "system/info/utf8text.h"

#include <cstring>
#include <locale>
#include <sstream>
#include <type_traits>
#include <vector>

namespace Quelmarsh::STK::XML
{
namespace
{

template <class T>
void extract(Core::StringView text, T& value)
{
    // A blank text fails before a number is parsed, so value keeps what it held; "x" gets as far
    // as parsing and stores 0.
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    in >> value;
}

template <class T>
Core::String firstWordOf(const T& value)
{
    // Reading the text back turns a blank character into empty text: >> skips ' ' and finds no
    // word, while an int32 42 returns as "42".
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    std::istringstream in(out.str());
    in.imbue(std::locale::classic());
    Core::String word;
    in >> word;
    return word;
}

void readBool(Core::StringView text, bool& value)
{
    if (text.empty()) return;
    if (text.size() == 1)
        value = text[0] != '0';
    else if (text.size() == 5)
        value = text != "false" && text != "FALSE";
    else
        value = true;
}

void readList(Core::StringView text, Structures::UInt64List& list)
{
    for (Core::StringView piece : Core::splitText(text, '|', true))
    {
        // Zero is what a blank piece such as " " appends, since extraction then leaves number
        // alone.
        uint64 number = 0;
        extract(piece, number);
        list.push_back(number);
    }
}

void writeList(const Structures::UInt64List& list, Core::String& text)
{
    text.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (i != 0) text += '|';
        text += firstWordOf(list[i]);
    }
}

const char* copyOf(Core::StringView text)
{
    // A view need not end in a zero, hence the extra byte; the owner must release the copy with
    // delete[].
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

const char16* utf16CopyOf(Core::StringView text)
{
    // One unit per byte is always room enough.
    std::vector<char16> units(text.size() + 1, 0);
    const int64 count = text.empty() ? 0
                                     : Platform::decodeText(kCFStringEncodingUTF8, text.data(), text.size(),
                                                            units.data(), units.size());
    // A negative count becomes length 0, so the result is an empty text, not null. The two bytes
    // of "é" give one unit.
    const std::size_t used = count < 0 ? 0 : std::size_t(count);
    char16* copy = new char16[used + 1];
    std::memcpy(copy, units.data(), used * sizeof(char16));
    copy[used] = 0;
    return copy;
}

} // namespace

template <class T>
bool DefaultSerializer<T>::fromText(Core::StringView text, T& value)
{
    // bool must come before the arithmetic branch: it is an arithmetic type too and would be read
    // as a number.
    if constexpr (std::is_same_v<T, bool>)
        readBool(text, value);
    else if constexpr (std::is_arithmetic_v<T>)
        extract(text, value);
    else if constexpr (std::is_same_v<T, const char*>)
        value = copyOf(text);
    else if constexpr (std::is_same_v<T, const char16*>)
        value = utf16CopyOf(text);
    else if constexpr (std::is_same_v<T, Core::String>)
        value.assign(text);
    else if constexpr (std::is_same_v<T, Structures::UInt64List>)
        readList(text, value);
    else
        value = Core::Path(text);
    return true;
}

template <class T>
bool DefaultSerializer<T>::toText(const T& value, Core::String& text)
{
    // A null pointer is written like an empty text, so reading it back gives an empty copy, not
    // null.
    if constexpr (std::is_same_v<T, bool>)
        text = value ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<T>)
        text = firstWordOf(value);
    else if constexpr (std::is_same_v<T, const char*>)
        text = value ? value : "";
    else if constexpr (std::is_same_v<T, const char16*>)
        text = value ? System::utf8OfUtf16(value) : Core::String();
    else if constexpr (std::is_same_v<T, Core::String>)
        text = value;
    else if constexpr (std::is_same_v<T, Structures::UInt64List>)
        writeList(value, text);
    else
        text = value.text();
    return true;
}

template struct DefaultSerializer<bool>;
template struct DefaultSerializer<uint8>;
template struct DefaultSerializer<uint16>;
template struct DefaultSerializer<uint32>;
template struct DefaultSerializer<uint64>;
template struct DefaultSerializer<char>;
template struct DefaultSerializer<int16>;
template struct DefaultSerializer<int32>;
template struct DefaultSerializer<long long>;
template struct DefaultSerializer<long>;
template struct DefaultSerializer<float>;
template struct DefaultSerializer<double>;
template struct DefaultSerializer<const char*>;
template struct DefaultSerializer<const char16*>;
template struct DefaultSerializer<Core::String>;
template struct DefaultSerializer<Structures::UInt64List>;
template struct DefaultSerializer<Core::Path>;

} // namespace Quelmarsh::STK::XML
