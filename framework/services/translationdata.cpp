/*
 * Picks the parser for a block of translation data by its first bytes and runs it over the
 * caller's memory. parseTranslationData() resets the results in the request,
 * isXmlTranslationData() chooses, and parseXml() or parseOlderFormat() passes the receiver on to
 * its parser and writes line and errorText back. The alert comes last, and only for a failure.
 */
#include "framework/services/translationdata.h"

#include "base/iptr.h"
#include "base/istring.h"
#include "cm/cmstring.h"
#include "core/alert.h"
#include "framework/services/translationparserold.h"
#include "framework/services/translationxmlhandlernew.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/xml/fxmlparser2.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Quelmarsh
{

namespace
{

constexpr int32 kMinXmlSize = 4;
constexpr int32 kDeclarationWindow = 127;

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerCase)
{
    // Lowers only the first argument, so the second must be given in lower case.
    return std::equal(text.begin(), text.end(), lowerCase.begin(), lowerCase.end(),
                      [](char8 a, char8 b) { return ConstString::toLower8(a) == b; });
}

bool parseXml(TranslationParseRequest& request)
{
    IPtr<TranslationXmlHandlerNew> handler =
        owned(new TranslationXmlHandlerNew(request.receiver, request.addLanguages));
    IPtr<FXmlParser2> parser = owned(new FXmlParser2(handler, "UTF-8"));
    // The parser reads the caller's bytes in place; it never writes to them.
    IPtr<FMemoryStream> stream = owned(new FMemoryStream(const_cast<void*>(request.data), request.size));
    const bool parsed = parser->parse(stream);
    // The line is taken on success too; errorText stays empty when the parser has no report to
    // give.
    request.line = static_cast<int32>(parser->currentLine());
    if (!parsed)
    {
        IPtr<CmString> report = owned(new CmString());
        if (parser->reportError(report)) request.errorText = *report;
    }
    return parsed;
}

bool parseOlderFormat(TranslationParseRequest& request)
{
    TranslationParserOld scanner(request.receiver, request.addLanguages, request.data, request.size);
    const bool parsed = scanner.parse();
    request.line = scanner.getLine();
    if (!parsed) request.errorText = scanner.getErrorMessage();
    return parsed;
}

} // namespace

bool isXmlTranslationData(const void* data, int32 size)
{
    // The size test comes first because three bytes are read below.
    if (!data || size < kMinXmlSize) return false;
    const auto* bytes = static_cast<const char8*>(data);
    if (static_cast<uint8>(bytes[0]) == 0xEF && static_cast<uint8>(bytes[1]) == 0xBB &&
        static_cast<uint8>(bytes[2]) == 0xBF)
        return true;
    std::string_view head(bytes, static_cast<size_t>(std::min(size, kDeclarationWindow)));
    // Without a NUL the whole window stays, as substr cuts npos down to the length.
    head = head.substr(0, head.find('\0'));
    constexpr std::string_view declaration = "encoding=\"utf-8\"";
    // The text sought has 16 characters, so in a full 127-byte window the last start tried is 111.
    // Adding on the left, rather than subtracting on the right, keeps a short head from wrapping
    // below zero.
    for (size_t at = 0; at + declaration.size() <= head.size(); ++at)
        if (equalsIgnoringAsciiCase(head.substr(at, declaration.size()), declaration)) return true;
    return false;
}

bool parseTranslationData(TranslationParseRequest& request, bool report)
{
    request.errorText = String();
    request.line = -1;
    const bool parsed =
        isXmlTranslationData(request.data, request.size) ? parseXml(request) : parseOlderFormat(request);
    if (!parsed && report)
    {
        String message(request.errorText);
        Alert::showKind0(message.text16());
    }
    return parsed;
}

} // namespace Quelmarsh
