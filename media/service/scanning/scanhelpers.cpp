/*
 * Gathers the small steps that scans need around a request: native path copies, the receiver, the
 * attribute filter, scan-state letters, the current time and log texts. Path helpers return new
 * objects that belong to the caller, so changing one leaves the source path as it was. Missing
 * input is mostly answered with a null pointer, false or no action, so callers must test the paths
 * they get back.
 */
#include "media/service/scanning/scanhelpers.h"

#include "base/funknownimpl.h"
#include "base/istring.h"
#include "cm/cmtime.h"
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/paths/printablepath.h"
#include "framework/services/logentry.h"
#include "media/model/imedium.h"
#include "media/model/imediumfactory.h"
#include "media/model/io/attributesreader.h"
#include "media/model/io/ifilter.h"
#include "media/service/scanning/scanfiletypes.h"
#include "media/service/scanstateletters.h"
#include "media/service/varnholdaccess.h"

#include <ctime>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The value flags the scanner gives the "FileScanState" entries it writes.
constexpr uint32 kScanStateFlags = 10;

} // namespace

IPtr<FNPath> nativeCopyOf(IPath* path)
{
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
    if (!full) return {};
    // Starts as null, so that the result is a null pointer if the conversion sets nothing.
    FNPath* native = nullptr;
    FNPath::fromInterface(native, full.get());
    return owned(native);
}

IPtr<FNPath> ownCopyOf(FPath* path)
{
    if (!path) return {};
    // The class test has to come before the downcast; a path of another class is converted through
    // its interface instead.
    if (path->isTypeOf(FNPath::getFClassID(), true)) return owned(static_cast<FNPath*>(path)->clone());
    FNPath* native = nullptr;
    FNPath::fromInterface(native, path->asInterface());
    return owned(native);
}

IPtr<FNPath> parentFolderOf(FNPath* path)
{
    if (!path || path->isRoot()) return {};
    IPtr<FNPath> parent = owned(path->clone());
    if (!parent->removeLastName()) return {};
    // The clone still has the kind of the path it came from, which may be a file: "/a/b.wav" has
    // to become the folder "/a".
    parent->setKind(kPathFolder);
    return parent;
}

bool hasName(FNPath* path, const char16* name)
{
    return path && path->getName().compare(ConstString(name)) == 0;
}

IPtr<IMediaReceiver> receiverOf(const ScanRequest& request)
{
    return owned(queryInterfaceOf<IMediaReceiver>(request.receiver));
}

std::string scanFileTypesText(IMediumFactory* factory)
{
    return scanFileTypesOf(factory).value_or(std::string());
}

std::string scanFlagsToString(const ScanRequest& request)
{
    const std::pair<bool, const char*> flags[] = {
        {request.lookupAndTemporaryScan != 0, "lookupAndTemporaryScan "},
        {request.lookupOnly != 0, "lookupOnly "},
        {request.temporaryScan != 0, "temporaryScan "},
        {request.singleFileScan != 0, "singleFileScan "},
        {request.nonInterruptibleFactoryScan != 0, "nonInterruptibleFactoryScan "},
        {request.scanAccelerator != nullptr, "scanAccelerator "},
        {request.synchronousScan != 0, "synchronousScan "},
        {request.urgent != 0, "urgent "}};
    // With temporaryScan and urgent set the result is " temporaryScan urgent "; with no flag set
    // it is the single blank.
    std::string text = " ";
    for (const auto& [set, name] : flags)
        if (set) text += name;
    return text;
}

void setScanStateLetters(IMedium* medium, int32 state, bool partiallyExcluded)
{
    IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
    if (attributes)
        attributes->set("FileScanState", FVariant(scanStateLetters(state, partiallyExcluded)),
                        kScanStateFlags);
}

bool filterAccepts(const ScanRequest& request, IAttributes* attributes)
{
    if (!request.filter) return true;
    if (!request.hasFilter()) return request.filter->match(attributes);
    // Lives until the function returns, so it outlasts the reader and the match that use its
    // registry.
    VarnholdAccess access;
    IAttributeAccess* registry = access.attributeAccess();
    // Without the registry the raw texts cannot be read, so the set is refused, whereas a request
    // without a filter accepts it.
    if (!registry) return false;
    auto reader = owned<IAttributes>(new Raw::AttributesReader(registry, attributes));
    return request.filter->match(reader.get());
}

uint32 currentTimeSeconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    // The broken-down time counts months from 0 and years from 1900, so March 2024 arrives as 2
    // and 124 and needs both corrections below.
    localtime_r(&now, &local);
    return CmTime(CmDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900), local.tm_hour, local.tm_min,
                  local.tm_sec)
        .seconds();
}

void logLeftOutEntries(ILogWriter* log, const char8* operation, FNPath& folder, const FFileIterator& listing)
{
    std::string prefix = folder.nativeText();
    // The root's text already ends in a slash and other folders' may not: an entry "x" gives "/x"
    // below "/" and "/a/x" below "/a".
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    for (const LeftOutEntry& entry : listing.leftOutEntries())
        logPrintf(log, "%s: left out [%s]: %s\n", operation, printablePath(prefix + entry.name).c_str(),
                  entry.reason.c_str());
}

} // namespace Quelmarsh::QmMedia::MediaService
