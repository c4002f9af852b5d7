/*
 * Prepares two parts of a scan request for use: a path as log text, and a factory only if it can
 * make media.
 */
#include "media/service/scanning/scanrequestparts.h"

#include "base/fstring.h"
#include "media/model/imediumfactory.h"

namespace Quelmarsh::QmMedia::MediaService
{

std::string pathTextUtf8(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    String text(buffer);
    // 65001 is the code page number of UTF-8.
    text.toMultiByte(65001);
    // A std::string must not be built from a null pointer, hence the empty text.
    return text.text8() ? text.text8() : "";
}

IMediumFactory* effectiveFactory(IMediumFactory* factory)
{
    if (!factory) return nullptr;
    IPtr<IMediumFactoryFileTypes> types = owned(queryInterfaceOf<IMediumFactoryFileTypes>(factory));
    return !types || factory->getFileTypeCount() != 0 ? factory : nullptr;
}

} // namespace Quelmarsh::QmMedia::MediaService
