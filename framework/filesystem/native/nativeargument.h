#pragma once

#include "framework/filesystem/paths/fnpath.h"

#include <string>

namespace Quelmarsh
{

// The native path an operation of the native file system works on: a native path
// itself, or a new one made from the percent-decoded file part of a "file" URL (the
// URL's kind kept). Null for every other path. The argument owns what it made.
class NativeArgument
{
public:
    explicit NativeArgument(FPath* path);
    ~NativeArgument();
    NativeArgument(const NativeArgument&) = delete;
    NativeArgument& operator=(const NativeArgument&) = delete;

    FNPath* get() const { return native; }
    FNPath* operator->() const { return native; }
    FNPath& operator*() const { return *native; }
    operator FNPath*() const { return native; }
    explicit operator bool() const { return native != nullptr; }
    // Empty without a path, or when the text is too long.
    std::string text() const { return native ? native->nativeText() : std::string(); }

private:
    FNPath* native = nullptr;
    bool owned = false;
};

} // namespace Quelmarsh
