/*
 * Runs printablePath over a table of byte strings and checks that valid UTF-8 comes back as it is,
 * while control bytes, backslashes and malformed sequences come back escaped.
 */
#include "framework/filesystem/paths/printablepath.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

TEST(PrintablePath, EscapesWhatCouldBeMisreadAndKeepsValidText)
{
    using namespace std::string_literals;
    const struct
    {
        // A std::string, not a char pointer, so that the case with a NUL inside, written with the
        // s suffix, keeps the bytes after the NUL.
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"/Music/Kick 1.wav", "/Music/Kick 1.wav"},
        {"/Music/caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x8E\xB5", "/Music/caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x8E\xB5"},
        {"/a\nb\tc\rd", "/a\\nb\\tc\\rd"},
        {"/back\\slash", "/back\\\\slash"},
        {"/nul\0end"s, "/nul\\x00end"},
        {"/bell\x07/del\x7F", "/bell\\x07/del\\x7F"},
        {"/c1\xC2\x85", "/c1\\xC2\\x85"},                  // NEL, a C1 control
        {"/bad\xFF name", "/bad\\xFF name"},                // never valid
        {"/cut\xC3", "/cut\\xC3"},                          // a sequence cut short
        {"/over\xC0\xAF", "/over\\xC0\\xAF"},               // an overlong '/'
        {"/sur\xED\xA0\x80", "/sur\\xED\\xA0\\x80"},        // a surrogate
        {"/big\xF4\x90\x80\x80", "/big\\xF4\\x90\\x80\\x80"}, // above U+10FFFF
        {"/lone\x80x", "/lone\\x80x"},
        {"", ""},
    };
    // The expected text doubles as the failure message, since it stays printable where the input
    // is not.
    for (const auto& c : cases)
        EXPECT_EQ(printablePath(c.bytes), c.shown) << c.shown;
}

} // namespace
} // namespace Quelmarsh
