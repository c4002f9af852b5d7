/*
 * Works out which file extensions a scan takes and turns them into a path filter, a type map or a
 * checksum expression. Extensions come from a factory's scan-file-types text or from file-type
 * records, and both routes pass through keepIfUsable(), which drops and logs the unusable ones.
 * requestExtensions() chooses the source for the request's filter and for its checksum expression
 * alike, so a change to that choice affects both.
 */
#include "media/service/scanning/scanfiletypes.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "media/model/encodedstring.h"
#include "media/model/imediumfactory.h"
#include "media/model/scanrequest.h"
#include "media/service/scanning/pathfilter.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr std::string_view kExclusiveFlag = "exclusive:ScanFlags";
constexpr std::string_view kFlagEntryName = "ScanFlags";

// Every piece between separators, the empty ones too.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    // Splitting "a||b" at '|' gives "a", "" and "b", and an empty text gives one empty piece. The
    // pieces are views into the text, which must outlive them.
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;)
    {
        const size_t end = text.find(separator, start);
        pieces.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

bool isExtensionCharacter(char c)
{
    // Fixed ranges keep the answer independent of the locale and refuse the bytes of multi-byte
    // UTF-8 characters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '+' || c == '-';
}

void keepIfUsable(std::vector<TypedExtension>& kept, std::string_view extension, std::string_view typeName,
                  ILogWriter* log)
{
    if (isUsableExtension(extension))
    {
        kept.push_back({std::string(extension), std::string(typeName)});
        return;
    }
    // Limits what a refused extension can add to the log to 64 bytes; the dots after the quote
    // mark a shortened one.
    const std::string shown(extension.substr(0, 64));
    logPrintf(log, "FileSystemCache - file type extension refused: \"%s\"%s\n", shown.c_str(),
              extension.size() > shown.size() ? "..." : "");
}

// The first text of a record; its field need not hold a NUL.
std::string_view recordExtension(const FileTypeInfo& info)
{
    return {info.extension, strnlen(info.extension, sizeof info.extension)};
}

} // namespace

bool isUsableExtension(std::string_view extension)
{
    return !extension.empty() && extension.size() <= kMaxExtensionLength &&
           std::all_of(extension.begin(), extension.end(), isExtensionCharacter);
}

std::optional<std::string> scanFileTypesOf(IMediumFactory* factory)
{
    IPtr<IMediumFactoryFileTypes> types = owned(queryInterfaceOf<IMediumFactoryFileTypes>(factory));
    // No value means the factory has no such interface, while an empty string is a text that names
    // no extensions. requestExtensions() treats the two differently.
    if (!types) return std::nullopt;
    Zentrome::EncodedString text;
    types->getScanFileTypes(text.asStringResult());
    return text.raw;
}

bool isExclusiveFileTypes(std::string_view text)
{
    return text.size() <= kMaxScanFileTypesLength && text.starts_with(kExclusiveFlag);
}

std::vector<TypedExtension> parseScanFileTypes(std::string_view text, ILogWriter* log)
{
    std::vector<TypedExtension> kept;
    if (text.size() > kMaxScanFileTypesLength)
    {
        logPrintf(log, "FileSystemCache - scan file types refused: %zu bytes\n", text.size());
        return kept;
    }
    for (std::string_view entry : splitKeepingEmpty(text, ';'))
    {
        // The first colon divides the entry, so a type name may itself contain colons.
        // "wav|aif:Audio" gives "wav" and "aif", both with the type "Audio".
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = entry.substr(colon + 1);
        if (name == kFlagEntryName) continue;
        for (std::string_view extension : splitKeepingEmpty(entry.substr(0, colon), '|'))
            keepIfUsable(kept, extension, name, log);
    }
    return kept;
}

std::vector<TypedExtension> factoryExtensions(IMediumFactory* factory, ILogWriter* log)
{
    std::vector<TypedExtension> kept;
    if (!factory) return kept;
    const int32 count = factory->getFileTypeCount();
    for (int32 i = 0; i < count; ++i)
    {
        // Cleared for each record, so no text from the record before it can remain.
        FileTypeInfo info{};
        if (factory->getFileTypeInfo(i, &info) != kResultOk) continue;
        keepIfUsable(kept, recordExtension(info), {}, log);
    }
    return kept;
}

RequestExtensions requestExtensions(const ScanRequest& request, IMediumFactory* registry, ILogWriter* log)
{
    IMediumFactory* factory = request.scanAccelerator;
    if (!factory) return {factoryExtensions(registry, log), false};
    // A factory with a text decides alone: if the text is empty or refused, there is no fallback
    // to its file-type records or to the registry.
    if (std::optional<std::string> text = scanFileTypesOf(factory))
        return {parseScanFileTypes(*text, log), true, text->size() > kMaxScanFileTypesLength};
    return {factoryExtensions(factory, log), false};
}

void buildPathFilterFromFileTypes(ScanRequest& request, ExtensionTypeMap& types, IMediumFactory* registry,
                                  ILogWriter* log)
{
    const RequestExtensions found = requestExtensions(request, registry, log);
    // The old filter goes before the refusal is tested, so a refused text leaves a null filter,
    // which requestPathFilterAccepts() answers with false for every path.
    if (request.fileAcceptor) request.fileAcceptor->release();
    request.fileAcceptor = nullptr;
    if (found.refused) return;
    auto* filter = new PathFilter;
    ExtensionTypeMap named;
    for (const TypedExtension& entry : found.extensions)
    {
        filter->addExtension(entry.extension);
        if (!found.fromText) continue;
        // emplace() leaves an existing key alone. If the caller's map already has "wav" as "Audio"
        // and this text says "wav:Loop", that map keeps "Audio" while the filter's own map gets
        // "Loop".
        types.emplace(entry.extension, entry.typeName);
        named.emplace(entry.extension, entry.typeName);
    }
    filter->setTypes(std::move(named));
    // The request takes over the reference the new filter starts with; the next build releases it.
    request.fileAcceptor = static_cast<IPathFilter*>(filter);
}

bool requestPathFilterAccepts(const ScanRequest& request, IPath* path)
{
    IPtr<IPathFilter> filter = owned(queryInterfaceOf<IPathFilter>(request.fileAcceptor));
    return filter && filter->accept(path);
}

ExtensionTypeMap requestPathFilterTypes(const ScanRequest& request)
{
    IPtr<IPathFilter> filter = owned(queryInterfaceOf<IPathFilter>(request.fileAcceptor));
    // Another implementation of IPathFilter may sit in the request; it fails this cast and counts
    // as having no types.
    auto* own = filter ? dynamic_cast<PathFilter*>(filter.get()) : nullptr;
    return own ? own->getTypes() : ExtensionTypeMap();
}

void buildRegistryPathFilter(PathFilter& filter, IMediumFactory* registry, ILogWriter* log)
{
    for (const TypedExtension& entry : factoryExtensions(registry, log))
        filter.addExtension(entry.extension);
}

std::string checksumExpression(const ScanRequest& request, IMediumFactory* registry, ILogWriter* log)
{
    // The set sorts and removes duplicates, so the order of the factory's list does not change the
    // expression: "wav", "aif", "wav" give ".*\.(aif|wav)".
    std::set<std::string> distinct;
    for (const TypedExtension& entry : requestExtensions(request, registry, log).extensions)
        distinct.insert(entry.extension);
    std::string expression = ".*\\.(";
    for (const std::string& extension : distinct)
    {
        // Only the first extension finds the opening bracket at the end, because a usable
        // extension cannot contain one.
        if (expression.back() != '(') expression += '|';
        expression += extension;
    }
    return expression + ")";
}

} // namespace Quelmarsh::QmMedia::MediaService
