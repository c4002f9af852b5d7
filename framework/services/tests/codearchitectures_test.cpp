/*
 * Checks how the processor architecture of a code file is read from its ELF header. Each test
 * writes small files into a temporary folder, hands their paths to the reader and looks at both
 * the answer and the flags. A readable header with an unknown machine succeeds with no flags,
 * while a file that can't be read as ELF fails and leaves the flags as they were.
 */
#include "framework/services/platform/codearchitectures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::Platform
{
namespace
{

namespace fs = std::filesystem;

// Gives each test its own folder, made before the test and deleted with its contents afterwards.
class CodeArchitectures : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qm-codearch-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so it needs writable
        // data, and the folder name can be taken only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const fs::path file = folder / name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file.string();
    }

    fs::path folder;
};

// The first 20 bytes of an ELF header: magic, class, byte order, version, padding,
// type (shared object) and machine in the file's byte order.
std::vector<unsigned char> elfHeader(unsigned char elfClass, bool bigEndian, uint16 machine)
{
    std::vector<unsigned char> header = {
        0x7F, 'E', 'L', 'F', elfClass, static_cast<unsigned char>(bigEndian ? 2 : 1), 1, 0, 0, 0, 0,
        0,    0,   0,   0,   0};
    const unsigned char type[2] = {0, 3};
    const unsigned char high = static_cast<unsigned char>(machine >> 8),
                        low = static_cast<unsigned char>(machine);
    // Type and machine follow as two-byte numbers. Machine 20 in big-endian order gives 0, 3, 0,
    // 20; machine 183 in little-endian order gives 3, 0, 183, 0.
    if (bigEndian)
        header.insert(header.end(), {type[0], type[1], high, low});
    else
        header.insert(header.end(), {type[1], type[0], low, high});
    header.resize(64, 0);
    return header;
}

TEST_F(CodeArchitectures, MachineFieldGivesTheFlag)
{
    struct Case
    {
        unsigned char elfClass;
        bool bigEndian;
        uint16 machine;
        int32 flags;
    };
    const Case cases[] = {
        {1, false, 3, kArchitectureX86},     {2, false, 62, kArchitectureX86_64},
        {1, true, 20, kArchitecturePowerPC}, {2, true, 21, kArchitecturePowerPC64},
        {2, false, 183, kArchitectureArm64}, {2, false, 243, 0}, // RISC-V: not a flag of ours
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so the unknown machine 243 shows that 0 was really
        // written.
        int32 flags = -1;
        EXPECT_TRUE(
            readCodeArchitectures(write("code.so", elfHeader(c.elfClass, c.bigEndian, c.machine)), flags))
            << c.machine;
        EXPECT_EQ(flags, c.flags) << c.machine;
    }
}

TEST_F(CodeArchitectures, UnreadableOrForeignFilesFailAndLeaveTheFlags)
{
    std::vector<unsigned char> badOrder = elfHeader(2, false, 62);
    // Byte 5 tells the byte order; 1 and 2 are the valid values, so with 0 the machine field can't
    // be interpreted.
    badOrder[5] = 0;
    std::vector<unsigned char> cut = elfHeader(2, false, 62);
    // The machine field takes bytes 18 and 19, so 19 bytes cut it in half.
    cut.resize(19);
    const std::string files[] = {
        write("text.so", std::vector<unsigned char>(64, 'x')),
        write("short.so", cut),
        write("order.so", badOrder),
        (folder / "missing.so").string(),
        folder.string(),
    };
    for (const std::string& file : files)
    {
        // An arbitrary mark that must survive the failed call.
        int32 flags = 77;
        EXPECT_FALSE(readCodeArchitectures(file, flags)) << file;
        EXPECT_EQ(flags, 77) << file;
    }
}

} // namespace
} // namespace Quelmarsh::Platform
