#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fpath.h"
#include "media/database/databasework.h"
#include "media/database/mediaurl.h"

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
    IPath* getPath() override { return path ? path->asInterface() : nullptr; }

private:
    MediaUrl url;
    IPtr<FPath> path;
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
};

} // namespace Quelmarsh::QmMedia::MediaService
