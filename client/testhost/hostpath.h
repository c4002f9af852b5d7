#pragma once

#include "base/funknownimpl.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/listadapter.h"

#include <string>
#include <vector>

namespace Quelmarsh::TestHost
{

// A host's own path object: a UTF-16 text with '/' separators and a kind, as the
// module reads it through IPath (full text, name, folder, kind). The host has no file
// types: those operations answer 1 and leave the record alone.
class HostPath final : public FUnknownImpl::ImplementsImpl<IPath2>
{
public:
    static constexpr int32 kFile = 0;
    static constexpr int32 kFolder = 1;

    // With one reference for the caller.
    static HostPath* fromUtf8(const std::string& text, int32 kind);

    tresult getFullText(char16* buffer) override;
    tresult setFullText(const char16* text, int32 kind) override;
    tresult setName(const char16* name) override;
    tresult getName(char16* buffer) override;
    tresult getFolder(char16* buffer) override;
    tresult getKind(int32* kind) override;
    tresult appendName(const char16* name, int32 kind) override;
    tresult removeLastName() override;
    tresult getFileType(FileTypeInfo* info) override;
    tresult setFileType(const FileTypeInfo* info) override;
    tresult makeUniqueName() override;
    tresult clone(IPath2** copy) override;
    tresult applyTypeExtension(int32 replace) override;
    tresult getExtension(char16* buffer) override;
    tresult getNameWithoutExtension(char16* buffer) override;

    const std::u16string& text() const { return fullText; }

private:
    HostPath(std::u16string text, int32 kind);
    void* findInterface(const FUID& interfaceId) override;
    // The offset after the last '/', 0 without one.
    size_t nameStart() const;

    std::u16string fullText;
    int32 pathKind;
};

// The path list a host hands a lookup: the module asks it for ITList<IPath>. Holds
// one reference per path.
class HostPathList final : public FUnknownImpl::ImplementsImpl<QmMedia::ITList<IPath>>
{
public:
    HostPathList() = default;
    ~HostPathList() override;

    int32 size() override { return int32(paths.size()); }
    IPath* at(int32 index) override { return paths[size_t(index)]; }
    int32 indexOf(IPath* item) override;
    void addItem(IPath* item) override;
    bool removeItem(IPath* item) override;
    void removeAll() override;

private:
    std::vector<IPath*> paths;
};

} // namespace Quelmarsh::TestHost
