/*
 * Gives bool, the integers, float, double and String their binary and text forms. RSerializer
 * forwards its virtual calls to the templates here, and each picks its branch by type at compile
 * time. The binary form goes through the BinaryCoder and reports its result; the text form is
 * parsed by textToValue and replaces the whole output string when written.
 */
#include "core/valueserializers.h"

#include "core/floattotext.h"
#include "core/texttovalue.h"

#include <charconv>
#include <concepts>

namespace Quelmarsh::Core::Serializer
{
namespace
{

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

} // namespace

template <class T>
bool Data::read(T& value, BinaryCoder& coder)
{
    if constexpr (std::same_as<T, bool>)
    {
        // Reading through a whole byte keeps a stored value such as 2 from landing in a bool
        // directly; it reads as true and is written back as 1.
        uint8 byte = 0;
        if (!coder.readNumber(byte)) return false;
        value = byte != 0;
        return true;
    }
    else if constexpr (std::same_as<T, String>)
    {
        return BinaryCoder::readString(coder, value);
    }
    else
    {
        return coder.readNumber(value);
    }
}

template <class T>
bool Data::write(const T& value, BinaryCoder& coder)
{
    if constexpr (std::same_as<T, bool>)
        return coder.writeNumber(uint8(value ? 1 : 0));
    else if constexpr (std::same_as<T, String>)
        return BinaryCoder::writeString(coder, value);
    else
        return coder.writeNumber(value);
}

template <class T>
bool Text::read(T& value, StringView& text)
{
    return textToValue(value, text);
}

template <class T>
bool Text::write(const T& value, String& text)
{
    if constexpr (std::same_as<T, bool>)
    {
        text.assign(1, value ? '1' : '0');
    }
    else if constexpr (Integer<T>)
    {
        // The longest results, such as -9223372036854775808, have 20 characters, so the conversion
        // always fits and its error code needs no test.
        char buffer[24];
        // Widened so that the 8-bit types print as numbers.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer,
                                       std::conditional_t<std::signed_integral<T>, int64, uint64>(value))
                             .ptr;
        text.assign(buffer, end);
    }
    else if constexpr (std::floating_point<T>)
    {
        text = floatToText(double(value), 6);
    }
    else
    {
        text = value;
    }
    return true;
}

// The template bodies are visible only in this source, so a type links only when it is listed
// below. A new type needs a line here besides its registration.
#define QM_SERIALIZER_FORMS(T)                                                                               \
    template bool Data::read<T>(T&, BinaryCoder&);                                                           \
    template bool Data::write<T>(const T&, BinaryCoder&);                                                    \
    template bool Text::read<T>(T&, StringView&);                                                            \
    template bool Text::write<T>(const T&, String&);

QM_SERIALIZER_FORMS(bool)
QM_SERIALIZER_FORMS(uint8)
QM_SERIALIZER_FORMS(uint16)
QM_SERIALIZER_FORMS(uint32)
QM_SERIALIZER_FORMS(uint64)
QM_SERIALIZER_FORMS(int8)
QM_SERIALIZER_FORMS(int16)
QM_SERIALIZER_FORMS(int32)
QM_SERIALIZER_FORMS(int64)
QM_SERIALIZER_FORMS(float)
QM_SERIALIZER_FORMS(double)
QM_SERIALIZER_FORMS(String)

#undef QM_SERIALIZER_FORMS

} // namespace Quelmarsh::Core::Serializer
