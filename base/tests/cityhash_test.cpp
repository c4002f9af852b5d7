#include "base/cityhash.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

// Bytes that differ with position and length, so that every load of the hash sees
// other data.
std::string patternOfLength(int length)
{
    std::string bytes;
    for (int i = 0; i < length; ++i)
        bytes.push_back(static_cast<char>((i * 131 + length * 7 + 13) & 0xFF));
    return bytes;
}

TEST(CityHash64, MatchesThePlatformStringHashOnEveryLengthBranch)
{
    // Reference values of the original platform's string hash; the lengths sit on both
    // sides of each branch (0-16, 17-32, 33-64, one and more 64-byte blocks).
    const struct
    {
        int length;
        uint64 hash;
    } cases[] = {
        {0, 11160318154034397263ULL},   {3, 3015797852571319085ULL},    {4, 4576671971930524649ULL},
        {8, 17158783567018208350ULL},   {9, 17273301921443126296ULL},   {16, 16134753636412290084ULL},
        {17, 410146627094514998ULL},    {32, 12887180577463348659ULL},  {33, 8532177509229803442ULL},
        {64, 13496072657268815575ULL},  {65, 8963835678548698870ULL},   {128, 5248005938878223896ULL},
        {129, 11639464351595342993ULL}, {300, 17242579386581475252ULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, cityHash64(patternOfLength(c.length))) << "length " << c.length;
}

TEST(CityHash64, HashesTextsAsTheirBytes)
{
    EXPECT_EQ(0x9AE16A3B2F90404FULL, cityHash64(""));
    EXPECT_EQ(0x2420662CD003ACFAULL, cityHash64("a"));
    EXPECT_EQ(0x68B4EAC9D6F1E0E5ULL, cityHash64("/a/Drums"));
    EXPECT_EQ(0x57B9CEA128BD73B5ULL, cityHash64("/Users/x/Music/Loops/Drum Loop 1.wav"));
}

} // namespace
} // namespace Quelmarsh
