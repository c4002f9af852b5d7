/*
 * Checks the order of string keys in the tree map and the exception thrown for a missing key.
 */
#include "core/string.h"
#include "core/structures/treemap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using TextMap = Structures::TreeMap<Core::String, std::string>;

TEST(TreeMap, KeysRunInByteOrderWithShorterPrefixesFirst)
{
    TextMap map;
    // Inserted out of order on purpose. 0xC3 has to sort last, which needs bytes compared as
    // unsigned; as signed values they would come before the letters.
    for (const char* key : {"b", "ab", "a", "B", "\xC3\xA9"})
        map[key] = key;

    std::vector<Core::String> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<Core::String>{"B", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(TreeMap, AtFindsPresentKeysAndNamesMissingOnesInItsOwnWords)
{
    TextMap map{{"Key", "v"}};
    const TextMap& constant = map;
    EXPECT_EQ(map.at("Key"), "v");
    EXPECT_EQ(constant.at("Key"), "v");

    // The plus turns the lambdas into plain function pointers, giving the list one element type.
    // The second lambda takes the const overload, and its "key" differs from "Key" by case.
    for (auto lookup : {+[](TextMap& m) { m.at("Name"); }, +[](TextMap& m) { std::as_const(m).at("key"); }})
    {
        try
        {
            lookup(map);
            ADD_FAILURE() << "a missing key was found";
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "map::at:  key not found");
        }
    }
}

} // namespace
} // namespace Quelmarsh
