#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quelmarsh
{
class ILogWriter;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IMediumFactory;
struct ScanRequest;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class PathFilter;

// The file types a scan takes. A scan-file-types text is a list of entries separated
// by ";", each the extensions separated by "|", a ":" and a type name, such as
// "exclusive:ScanFlags;wav|aif:Audio"; an entry named "ScanFlags" carries flags, not
// extensions, and an entry without ":" is passed over.
//
// Extensions come from clients and end up inside regular expressions, so only short
// plain ones are used: 1 to 16 characters of A-Z, a-z, 0-9, "_", "+" and "-". Others
// are dropped with a log line, and a text above 16 KiB is refused whole.
constexpr std::size_t kMaxExtensionLength = 16;
constexpr std::size_t kMaxScanFileTypesLength = 16 * 1024;

// Extension → media type name; the first type named for an extension is kept.
using ExtensionTypeMap = std::map<std::string, std::string>;

struct TypedExtension
{
    std::string extension;
    std::string typeName; // empty for extensions that come from file-type records
    bool operator==(const TypedExtension&) const = default;
};

bool isUsableExtension(std::string_view extension);
// The scan-file-types text of a factory that names one (UTF-8), else none.
std::optional<std::string> scanFileTypesOf(IMediumFactory* factory);
// The text asks for exclusive temporary scans: it starts with "exclusive:ScanFlags"
// (and is not above the length limit).
bool isExclusiveFileTypes(std::string_view text);
// The usable extensions of the text's entries that are not flag entries, in order,
// each with its entry's type name; nothing for a text above the limit.
std::vector<TypedExtension> parseScanFileTypes(std::string_view text, ILogWriter* log);
// The usable extensions of a factory's file-type records in their order; records the
// factory does not hand out are passed over.
std::vector<TypedExtension> factoryExtensions(IMediumFactory* factory, ILogWriter* log);

// The extensions of a request: from the scan-file-types text of its factory when the
// factory names one, else from its factory's file types, else from the registry's.
struct RequestExtensions
{
    std::vector<TypedExtension> extensions;
    bool fromText = false;
    bool refused = false; // the text was above the limit
};
RequestExtensions requestExtensions(const ScanRequest& request, IMediumFactory* registry, ILogWriter* log);

// Gives the request a new path filter of its extensions (the one it held is let go)
// and, when they come from a text, enters each extension's type into the map. A text
// above the limit leaves the request without a filter.
void buildPathFilterFromFileTypes(ScanRequest& request, ExtensionTypeMap& types, IMediumFactory* registry,
                                  ILogWriter* log);
// Whether the request's path filter accepts the path; false without a filter.
bool requestPathFilterAccepts(const ScanRequest& request, IPath* path);
// The extension types that came with the request's path filter; none without one.
ExtensionTypeMap requestPathFilterTypes(const ScanRequest& request);
// Adds the extensions of the registry's file types to the filter.
void buildRegistryPathFilter(PathFilter& filter, IMediumFactory* registry, ILogWriter* log);
// ".*\.(" and the request's distinct extensions in sorted order joined by "|", ")":
// the names whose files count in a folder's checksum.
std::string checksumExpression(const ScanRequest& request, IMediumFactory* registry, ILogWriter* log);

} // namespace Quelmarsh::QmMedia::MediaService
