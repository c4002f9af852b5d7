/*
 * Pins down the table of remote methods by sampling it. The test takes the entries from
 * remoteMethods(), checks their number against kRemoteMethodCount, then compares chosen rows by
 * index, name, signature and type names. A method inserted or moved in the table shifts the
 * indexes after it and fails the rows there.
 */
#include "remote/remoteinterface.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::Zentrome
{
namespace
{

// Replaces a null before the std::string is built, since constructing one from a null pointer is
// undefined. Unused argument slots can then be compared like named ones.
std::string orEmpty(const char* text)
{
    return text ? text : "";
}

TEST(RemoteInterface, TableKeepsTheWireOrderSignaturesAndTypes)
{
    const auto methods = remoteMethods().entries();
    ASSERT_EQ(kRemoteMethodCount, methods.size());
    // In each row the low byte of the signature equals the number of arguments named, as 0x0B02
    // for the two of include and 0x0B00 for getMessage.
    const struct
    {
        uint8 index;
        const char* name;
        uint16 signature;
        const char* result;
        const char* first;
        const char* second;
    } rows[] = {
        {0, "defineGroup", 0x0B02, "void", "Core::String", "Zentrome::EncodedString"},
        {2, "registerAttribute", 0x0B01, "bool", "Zentrome::RawAttributeRecord", ""},
        {9, "include", 0x0B02, "void", "Zentrome::EncodedString", "int64"},
        {11, "terminate", 0x0B01, "bool", "bool", ""},
        {16, "getMessage", 0x0B00, "Zentrome::ResultArgs", "", ""},
        {23, "updateMedium", 0x0B02, "void", "int64", "Structures::Int8List"},
        {31, "prepareNewUserAttribute", 0x0B01, "Zentrome::RawAttributeRecord",
         "Zentrome::RawAttributeRecord", ""},
        {36, "registerAttributeList", 0x0B01, "bool", "Zentrome::RawAttributeRecord___array_list", ""},
        {39, "includeList", 0x0B01, "void", "Zentrome::IncludeArgs___array_list", ""},
        {40, "lookupMedium", 0x0B01, "Zentrome::ResultArgs", "Zentrome::EncodedString", ""},
    };
    for (const auto& row : rows)
    {
        // The row's index serves twice: as the position in the table and as the number the entry
        // itself must carry.
        const Core::FunctionEntry& entry = methods[row.index];
        EXPECT_EQ(row.index, entry.index);
        EXPECT_EQ(row.name, orEmpty(entry.function->name));
        EXPECT_EQ(row.signature, entry.function->signature) << row.name;
        EXPECT_EQ(row.result, orEmpty(entry.function->returnType)) << row.name;
        EXPECT_EQ(row.first, orEmpty(entry.function->argumentTypes[0])) << row.name;
        EXPECT_EQ(row.second, orEmpty(entry.function->argumentTypes[1])) << row.name;
        // None of the sampled methods takes a third argument.
        EXPECT_EQ("", orEmpty(entry.function->argumentTypes[2])) << row.name;
        EXPECT_NE(nullptr, entry.returnType()) << row.name << ": its result type is registered";
    }
}

} // namespace
} // namespace Quelmarsh::Zentrome
