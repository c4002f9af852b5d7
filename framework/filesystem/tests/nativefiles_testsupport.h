/*
 * Shared helpers for the file system tests: a pointer type for reference-counted objects,
 * shortcuts for native paths, whole-file reading and writing, a repeatable byte pattern and a
 * progress hook that records its calls. Files are read and written through the standard library,
 * so the tests can check the file system without relying on it.
 */
#pragma once

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/progresshook.h"
#include "system/tests/fs_testsupport.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

using FS::Testing::ScopedEnvironment;
using FS::Testing::TemporaryFolder;

// Holds one reference and gives it up with the scope.
struct Releaser
{
    // Gives up a reference instead of deleting. A Ref takes over the reference it is given and
    // adds none.
    template <class T>
    void operator()(T* object) const
    {
        object->release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

inline Ref<FNPath> nativePath(const std::string& text, uint16 kind = kPathFile)
{
    return Ref<FNPath>(kind == kPathFolder ? FNPath::newFolderFromUtf8(text) : FNPath::newFromUtf8(text));
}

inline FNFileSystem& nativeFileSystem()
{
    return *FNFileSystem::instance();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// A missing file gives an empty text, just as an empty file does.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The i / 251 term shifts the pattern every 251 bytes, so that misplaced blocks show up. Byte 251
// is 'q', since (1757 + 1) % 26 is 16; without the shift it would be 'p'.
inline std::string bytePattern(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// A hook that keeps its reports, as a progress display would; it can cancel once
// its value reaches a mark.
class RecordingHook : public ProgressHook
{
public:
    void setMin(int32 value) override { minimum = value; }
    void setMax(int32 value) override { maximum = value; }
    void setValue(int32 value) override
    {
        current = value;
        values.push_back(value);
        // The value is recorded before the check, so the one that triggers the cancel is kept as
        // well. A negative mark switches cancelling off.
        if (cancelAt >= 0 && value >= cancelAt) cancel();
    }
    int32 getValue() const override { return current; }
    void setText(const char16* text) override { this->text = text ? text : u""; }

    int32 minimum = -1;
    int32 maximum = -1;
    int32 current = 0;
    int32 cancelAt = -1;
    std::vector<int32> values;
    std::u16string text;
};

} // namespace Quelmarsh::Testing
