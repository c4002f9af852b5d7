#pragma once

#include "base/ftypes.h"

#include <cstddef>

namespace Quelmarsh
{

// 16-byte id of classes and interfaces. The word view reads bytes 0-3, 4-7, 8-11
// and 12-15 as 32-bit words stored most significant byte first, on every machine.
class FUID
{
public:
    constexpr FUID() = default;
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) { from4Int(l1, l2, l3, l4); }
    constexpr FUID(const FUID&) = default;
    constexpr FUID& operator=(const FUID&) = default;
    constexpr virtual ~FUID() {}

    constexpr void from4Int(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        storeWord(0, l1);
        storeWord(4, l2);
        storeWord(8, l3);
        storeWord(12, l4);
    }
    constexpr void to4Int(uint32& l1, uint32& l2, uint32& l3, uint32& l4) const
    {
        l1 = getLong1();
        l2 = getLong2();
        l3 = getLong3();
        l4 = getLong4();
    }
    constexpr uint32 getLong1() const { return loadWord(0); }
    constexpr uint32 getLong2() const { return loadWord(4); }
    constexpr uint32 getLong3() const { return loadWord(8); }
    constexpr uint32 getLong4() const { return loadWord(12); }

    bool isValid() const;
    bool operator==(const FUID& other) const;
    bool operator<(const FUID& other) const;

    // Fills the id with a fresh random (version 4) UUID; false leaves it unchanged.
    bool generate();

    // 32 upper-case hex digits and a NUL into a buffer of at least 33 bytes.
    void toString(char8* buffer) const;
    bool fromString(const char8* text);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into a buffer of at least 39 bytes.
    void toRegistryString(char8* buffer) const;
    bool fromRegistryString(const char8* text);
    // Source-text form; without a buffer the text goes to the standard output.
    void print(int32 style, char8* buffer = nullptr, int32 size = 0) const;

    const uint8* bytes() const { return data; }
    uint8* bytes() { return data; }

private:
    constexpr void storeWord(int at, uint32 word)
    {
        data[at] = static_cast<uint8>(word >> 24);
        data[at + 1] = static_cast<uint8>(word >> 16);
        data[at + 2] = static_cast<uint8>(word >> 8);
        data[at + 3] = static_cast<uint8>(word);
    }
    constexpr uint32 loadWord(int at) const
    {
        return (uint32(data[at]) << 24) | (uint32(data[at + 1]) << 16) | (uint32(data[at + 2]) << 8) |
               uint32(data[at + 3]);
    }

    uint8 data[16] = {};
};

// Ids of the base interfaces that are not declared in this library's headers.
namespace InterfaceIds
{
inline constexpr FUID kPluginBase{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};
inline constexpr FUID kPluginFactory{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};
inline constexpr FUID kPluginFactory2{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};
inline constexpr FUID kPluginFactory3{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};
inline constexpr FUID kCopy{0xD45406B9, 0x3A2D4443, 0x9DAD9BA9, 0x85A1454B};
inline constexpr FUID kBStream{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};
inline constexpr FUID kSizeableStream{0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F};
} // namespace InterfaceIds

} // namespace Quelmarsh
