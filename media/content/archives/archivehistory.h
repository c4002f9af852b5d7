#pragma once

#include "cm/cmobject.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia
{

// One earlier installation of a content folder's content: a version and the folders
// (UTF-8 paths) it used. Stored as "version" and the string list "path-list", which
// is left out when there are no folders.
class ArchiveHistoryEntry : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ArchiveHistoryEntry, CmObject)

    ArchiveHistoryEntry() = default;
    ArchiveHistoryEntry(const ArchiveHistoryEntry& other)
        : CmObject(), version(other.version), folders(other.folders)
    {
    }
    ArchiveHistoryEntry& operator=(const ArchiveHistoryEntry&) = delete;

    const std::string& getVersion() const { return version; }
    void setVersion(const std::string& text) { version = text; }
    const std::vector<std::string>& getFolders() const { return folders; }
    void addFolder(const std::string& folder) { folders.push_back(folder); }

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // -1 when the other is no entry; else the versions bytewise, then the folders
    // pairwise, a list that is a prefix of the other sorting first. -1, 0 or 1.
    int32 compare(const CmObject* other) const override;
    bool storeAttributes(FAttributes* attributes) override;
    // A missing version is empty. Always true.
    bool restoreAttributes(FAttributes* attributes) override;
    ArchiveHistoryEntry* clone() const override { return new ArchiveHistoryEntry(*this); }

private:
    std::string version;
    std::vector<std::string> folders;
};

// The places where earlier versions of a content folder's content were installed, in
// order: the document "archive_history.xml" of the folder's ".quelmarsh" folder, an
// XML attribute archive with the root "archive_history" whose object list "history"
// holds the entries. Reading stops at the first object that is no entry. A copy refers
// to the same entries. Used by the thread that read it.
class ArchiveHistory : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ArchiveHistory, CmObject)

    static constexpr const char8* kXmlRoot = "archive_history";
    static constexpr const char8* kFileName = "archive_history.xml";

    ArchiveHistory() = default;
    // Read from the file; a file that is missing or unreadable gives an empty history.
    explicit ArchiveHistory(FPath* path);
    ArchiveHistory(const ArchiveHistory& other);
    ArchiveHistory& operator=(const ArchiveHistory&) = delete;
    ~ArchiveHistory() override;

    int32 count() const { return int32(entries.size()); }
    // Borrowed; null outside the range.
    ArchiveHistoryEntry* at(int32 index) const;
    // Takes a reference of its own.
    void add(ArchiveHistoryEntry* entry);
    void clear();

    // Written under a new name and renamed over the file; false when it cannot be
    // opened or written.
    bool saveFile(FPath* path);

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // -1 when the other is no history; else the entries pairwise, the shorter history
    // sorting first when it is a prefix of the other.
    int32 compare(const CmObject* other) const override;
    bool storeAttributes(FAttributes* attributes) override;
    // Always true.
    bool restoreAttributes(FAttributes* attributes) override;
    ArchiveHistory* clone() const override { return new ArchiveHistory(*this); }

private:
    std::vector<ArchiveHistoryEntry*> entries;
};

} // namespace Quelmarsh::QmMedia
