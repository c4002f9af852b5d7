#pragma once

#include "base/ftypes.h"

#include <functional>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::MediaIO
{
class IChangeItemListSerializer;
class IFileSystemChangeItemListSerializer;
class IMediaListSerializer;
class IPathStateListSerializer;
class IVariantListSerializer;
} // namespace Quelmarsh::MediaIO

namespace Quelmarsh::MediaLibrary
{
class IMediaLibraryA;
class IMediaLibraryArchiveTarget;
class IMediaLibraryD;
class IMediaLibraryPathLists;
class IMediaLibrarySetupTarget;
} // namespace Quelmarsh::MediaLibrary

namespace Quelmarsh::QmMedia
{
class IRpnFilterStack;
class IVarnholdSetup;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Zentrome
{

// The registered hosts of the server: those found ended (and dropped) and those running.
struct HostCount
{
    int64 ended = 0;
    int64 running = -1; // -1: it cannot be told
};

// What the server context hands its backend for the set-up, read once. The record
// owns nothing: the context keeps every object alive while the backend runs.
struct BackendContext
{
    // A new filter stack of the media-library module with one reference for the
    // caller, or null; the backend's host classes answer the IRpnFilterStack id with it.
    std::function<QmMedia::IRpnFilterStack*()> createFilterStack;
    std::function<bool(bool askOnly)> onLastClientDisconnected;
    std::function<bool()> onClientConnected;
    std::function<bool()> onRunSelfTest;
    // Drops the registry's records of this server's hosts whose process has ended; how
    // many it dropped and how many still run (-1 when that cannot be told).
    std::function<HostCount()> countRunningHosts;

    // The media-library module's five interfaces, in the order the server asks for them.
    MediaLibrary::IMediaLibraryA* libraryA = nullptr;
    MediaLibrary::IMediaLibrarySetupTarget* setupTarget = nullptr;
    MediaLibrary::IMediaLibraryArchiveTarget* archiveTarget = nullptr;
    MediaLibrary::IMediaLibraryD* libraryD = nullptr;
    MediaLibrary::IMediaLibraryPathLists* pathListReader = nullptr;

    MediaIO::IMediaListSerializer* mediaListSerializer = nullptr;
    MediaIO::IVariantListSerializer* variantListSerializer = nullptr;
    MediaIO::IPathStateListSerializer* pathStateListSerializer = nullptr;
    MediaIO::IChangeItemListSerializer* changeListSerializer = nullptr;
    MediaIO::IFileSystemChangeItemListSerializer* fileSystemChangeListSerializer = nullptr;

    // The module's own set-up interface, or none.
    QmMedia::IVarnholdSetup* librarySetup = nullptr;
    // The context's start-up logger, or none.
    ILogWriter* logger = nullptr;
};

} // namespace Quelmarsh::Zentrome
