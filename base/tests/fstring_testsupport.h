#pragma once

#include "base/codepage.h"
#include "base/fstring.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::Testing
{

// Switches the process default 8-bit encoding for one test.
class DefaultEncoding
{
public:
    explicit DefaultEncoding(uint32 encoding) : saved(getDefaultEncoding()) { setDefaultEncoding(encoding); }
    ~DefaultEncoding() { setDefaultEncoding(saved); }
    DefaultEncoding(const DefaultEncoding&) = delete;
    DefaultEncoding& operator=(const DefaultEncoding&) = delete;

private:
    uint32 saved;
};

// The text read through the converting accessors; the length is taken afterwards.
inline std::u16string units(ConstString& string)
{
    const char16* text = string.text16();
    return std::u16string(text, static_cast<size_t>(string.length()));
}

inline std::string bytes(ConstString& string)
{
    const char8* text = string.text8();
    return std::string(text, static_cast<size_t>(string.length()));
}

// The text in its current width, read without converting the string.
inline std::u16string wideText(const String& string)
{
    EXPECT_TRUE(string.isWideString());
    auto* text = static_cast<const char16*>(string.rawBuffer());
    return text ? std::u16string(text, static_cast<size_t>(string.length())) : std::u16string();
}

inline std::string narrowText(const String& string)
{
    EXPECT_FALSE(string.isWideString());
    auto* text = static_cast<const char8*>(string.rawBuffer());
    return text ? std::string(text, static_cast<size_t>(string.length())) : std::string();
}

} // namespace Quelmarsh::Testing
