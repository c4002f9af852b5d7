#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/itlist.h"
#include "media/model/listadapter.h"
#include "media/model/scanrequest.h"

#include <cstdint>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// The parts of a scan request as the scanner threads read them.

// The request's path list with a reference, or null.
inline IPtr<ITList<IPath>> pathListOf(FUnknown* member)
{
    return owned(queryInterfaceOf<ITList<IPath>>(member));
}

// The folder is one of the request's own paths: its scan-state changes are reported.
// The request keeps that mark in its work byte.
inline bool notifiesScanState(const ScanRequest& request)
{
    return request.workByte != 0;
}
inline void setNotifyScanState(ScanRequest& request, bool on)
{
    request.workByte = on ? 1 : 0;
}

// An object's address as log lines print it ("0x%llx").
inline unsigned long long logAddress(const void* object)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object));
}

// The path's full text in UTF-8 for log lines; empty for none.
std::string pathTextUtf8(IPath* path);

// The factory when it makes media; null for none and for one that only carries a
// scan-file-types text (it offers IMediumFactoryFileTypes and lists no file types).
IMediumFactory* effectiveFactory(IMediumFactory* factory);

// A request copy that gives its references back when it goes.
struct RequestCopy
{
    explicit RequestCopy(const ScanRequest& source) { ScanRequest::copy(request, source); }
    ~RequestCopy() { request.release(); }
    RequestCopy(const RequestCopy&) = delete;
    RequestCopy& operator=(const RequestCopy&) = delete;
    ScanRequest request;
};

} // namespace Quelmarsh::QmMedia::MediaService
