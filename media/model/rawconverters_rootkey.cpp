#include "base/fvariant.h"
#include "media/model/rawconverters.h"
#include "media/model/utf8strings.h"

#include <array>

namespace Quelmarsh::QmMedia::Raw
{

namespace
{

constexpr int32 kNoKey = -1;
constexpr int32 kLowestNote = 12;
constexpr int32 kHighestNote = 127;
// Only so many leading characters decide whether a text is a number.
constexpr int32 kDigitsLookedAt = 6;

constexpr std::array<const char8*, 12> kLongNames{"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                                  "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};
constexpr std::array<const char8*, 12> kSharpNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                   "F#", "G",  "G#", "A",  "A#", "B"};

struct ShortName
{
    const char8* name;
    int32 key;
};
constexpr std::array<ShortName, 11> kShortNames{{{"C#", 1},
                                                 {"DB", 1},
                                                 {"D#", 3},
                                                 {"EB", 3},
                                                 {"F#", 6},
                                                 {"GB", 6},
                                                 {"G#", 8},
                                                 {"AB", 8},
                                                 {"A#", 10},
                                                 {"BB", 10},
                                                 {"H", 11}}};

bool looksNumeric(const String& text)
{
    const int32 count = text.length() < kDigitsLookedAt ? text.length() : kDigitsLookedAt;
    for (int32 i = 0; i < count; ++i)
        if (!text.isDigit(i)) return false;
    return true;
}

bool keyOfName(const String& upper, int32& key)
{
    for (int32 i = 0; i < static_cast<int32>(kLongNames.size()); ++i)
    {
        String name(kLongNames[i]);
        name.toUpper();
        if (upper.compare(name) == 0)
        {
            key = i;
            return true;
        }
    }
    for (const ShortName& entry : kShortNames)
    {
        if (upper.compare(ConstString(entry.name)) == 0)
        {
            key = entry.key;
            return true;
        }
    }
    if (upper.compare(ConstString("NONE")) == 0 || upper.compare(ConstString("-1")) == 0)
    {
        key = kNoKey;
        return true;
    }
    return false;
}

} // namespace

bool MusicalRootKeyAttributeConverter::fromText(const char8* text, int32 length, FVariant& value) const
{
    String upper = wideFromUtf8(text, length);
    upper.toUpper();
    if (upper.isEmpty()) return false;

    if (looksNumeric(upper))
    {
        int64 number = 0;
        if (upper.scanInt64(number, 0, true) && static_cast<int32>(number) != kNoKey)
        {
            value.setInt(static_cast<int32>(number));
            return true;
        }
    }
    int32 key = 0;
    if (!keyOfName(upper, key)) return false;
    value.setInt(key);
    return true;
}

bool MusicalRootKeyAttributeConverter::toText(const FVariant& value, String& text) const
{
    if (value.getKind() != FVariant::kInteger)
    {
        text.assign("C");
        return true;
    }
    const int64 key = value.getInt();
    if (key == kNoKey)
        text.assign("None");
    else if (key >= 0 && key < static_cast<int64>(kLongNames.size()))
        text.assign(kLongNames[static_cast<std::size_t>(key)]);
    else if (key >= kLowestNote && key <= kHighestNote)
        text.printf("%d (%s%d)", static_cast<int32>(key), kSharpNames[static_cast<std::size_t>(key % 12)],
                    static_cast<int32>(key / 12 - 2));
    else
        text.printInt64(key);
    makeUtf8(text);
    return true;
}

} // namespace Quelmarsh::QmMedia::Raw
