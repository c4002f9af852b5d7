#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fpath.h"
#include "media/database/databasework.h"
#include "media/database/mediaurl.h"

#include <string>
#include <utility>

namespace Quelmarsh::QmMedia::MediaService
{

// Markers that change nothing: they travel through the queue and reach the observers
// after the commit of everything queued before them. Always reported.

// The scan of a folder is written.
class ScanDoneNotificationWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ScanDoneNotificationWork, "QmMedia::MediaService::ScanDoneNotificationWork",
                              DataBaseWork)

    // Holds a reference to the path.
    ScanDoneNotificationWork(const MediaUrl& url, FPath* path) : url(url), path(path) { reportChange = true; }

    ScanDoneNotificationWork* clone() const override { return new ScanDoneNotificationWork(*this); }

    void execute(MediaBaseWriter*) override {}
    int32 getChangeKind() override { return kChangeScanDone; }
    bool isMarker() const override { return true; }
    IPath* getPath() override { return path ? path->asInterface() : nullptr; }

private:
    MediaUrl url;
    IPtr<FPath> path;
};

// Confirms, once committed, that a scan of the folder begun at the time given has been
// stored whole, unless one of that scan's rows failed meanwhile (UnwrittenFolders).
// Never reported; it has no path of its own to count as a row.
class FolderWrittenWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(FolderWrittenWork, "QmMedia::MediaService::FolderWrittenWork", DataBaseWork)

    FolderWrittenWork(std::string folder, uint64 scanStart) : folder(std::move(folder)), scanStart(scanStart)
    {
    }

    FolderWrittenWork* clone() const override { return new FolderWrittenWork(*this); }

    void execute(MediaBaseWriter* writer) override;

private:
    std::string folder;
    uint64 scanStart;
};

// A client may go on: what it asked for before is written.
class ClientProceedNotificationWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ClientProceedNotificationWork,
                              "QmMedia::MediaService::ClientProceedNotificationWork", DataBaseWork)

    ClientProceedNotificationWork() { reportChange = true; }

    ClientProceedNotificationWork* clone() const override { return new ClientProceedNotificationWork(*this); }

    void execute(MediaBaseWriter*) override {}
    int32 getChangeKind() override { return kChangeClientProceed; }
    bool isMarker() const override { return true; }
};

} // namespace Quelmarsh::QmMedia::MediaService
