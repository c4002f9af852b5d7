#pragma once

#include "base/fstring.h"
#include "base/fuid.h"

#include <cstddef>

namespace Quelmarsh::ClassRecordFields
{

// The text of a fixed record field: up to its first zero, at most the whole field.
template <std::size_t N>
String textOf(const char8 (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    return String(field, int32(length), false);
}

template <std::size_t N>
String textOf(const char16 (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    String text(field, int32(length), false);
    text.toWideString();
    return text;
}

// Copies a text into a zeroed field, cut so that a zero stays at its end.
template <std::size_t N>
void copyInto(char8 (&field)[N], const char8* text)
{
    for (std::size_t i = 0; text && i + 1 < N && text[i]; ++i)
        field[i] = text[i];
}

template <std::size_t N>
void copyInto(char16 (&field)[N], const char16* text)
{
    for (std::size_t i = 0; text && i + 1 < N && text[i]; ++i)
        field[i] = text[i];
}

// Widens an 8-bit field byte by byte, each byte taken as a signed value, so that
// 0x80 to 0xFF become 0xFF80 to 0xFFFF.
template <std::size_t N, std::size_t M>
void widenInto(char16 (&field)[N], const char8 (&text)[M])
{
    for (std::size_t i = 0; i < N && i < M && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<int16>(static_cast<signed char>(text[i])));
}

// The 32 upper-case hexadecimal digits of a class id.
inline String classIdText(const FUID& classId)
{
    char8 digits[33];
    classId.toString(digits);
    return String(digits);
}

inline bool isZero(const FUID& classId)
{
    return classId == FUID();
}

} // namespace Quelmarsh::ClassRecordFields
