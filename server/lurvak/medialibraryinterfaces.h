#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{
class IVarnholdSetup;
template <class T>
class ITList;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::MediaLibrary
{

// What the server and its media-library module "lurvak.bundle" agree on beyond the
// plug-in contract. The module's component answers, besides IPluginBase, ILogWriter,
// IRpnFilterStack (a new one per request) and IVarnholdSetup, the five interfaces
// below, which the server asks for in this order and hands to its backend.

inline constexpr FUID kComponentClassId{0x472E4F64, 0x9B6A49E3, 0xB1042F8E, 0x6D1F78D6};

// Classes the server's class factory makes for the module, which asks for them
// through the host context's IHostClasses. The module never asks its host for the
// IRpnFilterStack id itself: the server answers that one by asking the module.
// A new IRpnFilterStack.
inline constexpr FUID kHostFilterStackClassId{0x308F7F80, 0x6B70408A, 0x9F523D16, 0x112050AB};
// A MediaIO::IPathListSerializer whose reading keeps only absolute paths.
inline constexpr FUID kHostPathListReaderClassId{0x581BD07B, 0x1FB64B63, 0xB5B0F702, 0x77350BAE};

// First: asked for and passed on; no operations.
class IMediaLibraryA : public FUnknown
{
public:
    static constexpr FUID iid{0x4637DAD3, 0xAA9F4F3B, 0xB24B16EC, 0x5E4DA96C};

protected:
    ~IMediaLibraryA() = default;
};

// Second: receives the set-up interface through which the library reaches the
// in-process media service.
class IMediaLibrarySetupTarget : public FUnknown
{
public:
    static constexpr FUID iid{0x605DE5D3, 0x14C24D48, 0x9044C22F, 0xB091790D};

    // Keeps a reference to the set-up (none drops the kept one); answers 0.
    virtual tresult takeSetup(QmMedia::IVarnholdSetup* setup) = 0;

protected:
    ~IMediaLibrarySetupTarget() = default;
};

// Third: told of every content archive registered with the archive manager, as the
// content manager's propagation target tells it: the archive file's full path, its
// identity (32 hexadecimal digits), its URL scheme and whether it was left closed.
class IMediaLibraryArchiveTarget : public FUnknown
{
public:
    static constexpr FUID iid{0xC47B3C6D, 0xDA96476C, 0xBBFA732D, 0xBBA8BE9B};

    virtual bool registerArchive(const char16* path, const char8* guid, const char8* scheme, bool lazy) = 0;

protected:
    ~IMediaLibraryArchiveTarget() = default;
};

// Fourth: asked for and passed on; no operations.
class IMediaLibraryD : public FUnknown
{
public:
    static constexpr FUID iid{0x9C65A0D7, 0x1C584C57, 0x8540914A, 0xB0A161F1};

protected:
    ~IMediaLibraryD() = default;
};

// Fifth: turns a path-list text (the client module's path-list form) into paths.
class IMediaLibraryPathLists : public FUnknown
{
public:
    static constexpr FUID iid{0xE0552E96, 0x492A4093, 0xB96404F2, 0x754D3AD4};

    // A new list with one reference for the caller, or null when the host offers no
    // reader.
    virtual QmMedia::ITList<IPath>* readPathList(const char8* text) = 0;

protected:
    ~IMediaLibraryPathLists() = default;
};

// Offered by a host that wants to follow the module (tests do): the module asks its
// host context for it and tells it what happened, one short text per event:
// "initialize <host name>", "terminate", "destroyed", "setup", "next logger",
// "propagate <guid>", "registerArchive <path>".
class IMediaLibraryObserver : public FUnknown
{
public:
    static constexpr FUID iid{0x091F21DA, 0xD62B4FBF, 0xBFDD2D70, 0x10115E64};

    virtual void note(const char8* event) = 0;

protected:
    ~IMediaLibraryObserver() = default;
};

} // namespace Quelmarsh::MediaLibrary
