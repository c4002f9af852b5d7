/*
 * Reads the built module as an ELF file, without loading it, and compares the names it exports
 * with a fixed list. The test builds the path with moduleBinary, definedDynamicSymbols walks the
 * section headers to the dynamic symbol table, and readAt fetches each header and symbol after a
 * check against the file's size.
 */
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::LurvakSymbolsTest
{
namespace
{

// T must be a plain structure that can be copied byte by byte. Copying also avoids any demand on
// the alignment of the offset.
template <class T>
std::optional<T> readAt(const std::string& bytes, uint64_t offset)
{
    // The first test protects the second: with 10 bytes and offset 12, the unsigned difference
    // would wrap to a huge number and pass.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The names a 64-bit ELF file's dynamic symbol table defines with global or weak
// binding, sorted; nothing when the file is no such ELF file or its tables do not fit.
std::optional<std::vector<std::string>> definedDynamicSymbols(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives no bytes, so the header below is missing and the result
    // is nothing.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto header = readAt<Elf64_Ehdr>(bytes, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    auto section = [&](uint64_t index)
    { return readAt<Elf64_Shdr>(bytes, header->e_shoff + index * sizeof(Elf64_Shdr)); };

    for (uint64_t index = 0; index < header->e_shnum; ++index)
    {
        const auto table = section(index);
        if (!table) return std::nullopt;
        if (table->sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section that holds its names.
        const auto names = section(table->sh_link);
        if (!names || table->sh_entsize != sizeof(Elf64_Sym) || names->sh_offset > bytes.size())
            return std::nullopt;
        std::vector<std::string> defined;
        // An incomplete entry at the end is left out: with 24 bytes per symbol, a size of 60 gives
        // the entries at 0 and 24.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table->sh_size; at += sizeof(Elf64_Sym))
        {
            const auto symbol = readAt<Elf64_Sym>(bytes, table->sh_offset + at);
            if (!symbol || symbol->st_name >= names->sh_size) return std::nullopt;
            const unsigned char binding = ELF64_ST_BIND(symbol->st_info);
            // Undefined symbols are those the module takes from others, and local ones cannot be
            // linked to from outside, so neither is an export.
            if (symbol->st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            const char* name = bytes.data() + names->sh_offset + symbol->st_name;
            defined.emplace_back(name, strnlen(name, bytes.size() - (names->sh_offset + symbol->st_name)));
        }
        std::sort(defined.begin(), defined.end());
        return defined;
    }
    // Reached when no section is a dynamic symbol table.
    return std::nullopt;
}

std::string moduleBinary(const std::string& tree)
{
    return tree + "/Contents/Components/lurvak.bundle/Contents/Linux/lurvak.so";
}

TEST(LurvakModule, ExportsItsEntryPointsAndNothingElse)
{
    using Names = std::vector<std::string>;
    // The lists must be in the byte order that the sort produces, with capitals before small
    // letters: "GetPluginFactory" comes before "bundleEntry".
    const struct
    {
        std::string tree;
        Names exported;
    } cases[] = {
        {QM_LURVAK_STAGE_TREE, {"GetPluginFactory", "bundleEntry", "bundleExit"}},
        {std::string(QM_LURVAK_VARIANTS) + "/no_factory", {"bundleEntry", "bundleExit"}},
    };
    for (const auto& c : cases)
    {
        const auto exported = definedDynamicSymbols(moduleBinary(c.tree));
        ASSERT_TRUE(exported) << moduleBinary(c.tree) << " has a readable dynamic symbol table";
        EXPECT_EQ(*exported, c.exported) << c.tree;
    }
}

} // namespace
} // namespace Quelmarsh::LurvakSymbolsTest
