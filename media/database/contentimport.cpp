/*
 * Names import result codes, gathers lookup results into a list and prepares a deep lookup request
 * for one path. References are counted by hand here: the request takes one on its receiver, and
 * onResult gives up the one on the list it is passed.
 */
#include "media/database/contentimport.h"

#include "framework/filesystem/paths/fnpath.h"
#include "media/model/imedium.h"
#include "media/model/scanrequest.h"

#include <iterator>

namespace Quelmarsh::QmMedia::MediaService
{

const char8* importResultText(int32 code)
{
    static constexpr const char8* kTexts[] = {"NotSet",
                                              "SuccessImportMediaListInsert",
                                              "SuccessImportInsertSQL",
                                              "NoMetaDataFile",
                                              "CountLessThenZero",
                                              "CountLargerThenOne",
                                              "CannotPerformUpdate",
                                              "ErrorImportMediaListInsert",
                                              "ErrorImportInsertSQL"};
    // Codes 0 to 8 index the table, so its order has to follow the codes; -1 or 9 gives
    // "ErrorImport".
    if (code < 0 || code >= static_cast<int32>(std::size(kTexts))) return "ErrorImport";
    return kTexts[code];
}

void MediaListReceiver::onResult(ITList<IMedium>* results)
{
    if (!results) return;
    for (int32 i = 0; i < results->size(); ++i)
        media->addItem(results->at(i));
    results->release();
}

void makeLookupRequest(ScanRequest& request, FPath* path, IMediaReceiver* receiver)
{
    request.init();
    if (receiver) receiver->addRef();
    request.receiver = receiver;
    auto* paths = new ListAdapter<IPath>;
    FNPath* copy = nullptr;
    // A null path, or one without a native copy, leaves the list empty, but the request still gets
    // a list.
    if (path) FNPath::fromInterface(copy, path->asInterface());
    if (copy)
    {
        paths->addItem(copy->asInterface());
        copy->release();
    }
    request.pathList = static_cast<ITList<IPath>*>(paths);
    request.filter = nullptr;
    request.rootSearch = 0;
    request.deep = 1;
}

} // namespace Quelmarsh::QmMedia::MediaService
