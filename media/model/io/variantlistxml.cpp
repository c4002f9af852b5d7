/*
 * Moves value lists through an attribute tree to XML text and back. Writing wraps each value in a
 * CmVariant and hands the tree to the document writer; reading parses the tree first, then walks
 * its object list and copies the values out.
 */
#include "media/model/io/variantlistxml.h"

#include "cm/cmvariant.h"
#include "framework/streams/archives/fattributes.h"
#include "media/model/io/xmllistdocument.h"
#include "media/model/referencelistadapter.h"

namespace Quelmarsh::MediaIO
{

namespace
{
constexpr const char8* kVariantList = "variant";
}

tresult variantsToXml(QmMedia::ITConstList<FVariant>* values, IString* out)
{
    auto* root = new FAttributes;
    // A null list skips the loop and still writes a document, one without values.
    for (int32 i = 0; values && i < values->size(); ++i)
    {
        const FVariant* value = values->at(i);
        if (!value) continue;
        auto* stored = new CmVariant;
        stored->fromFVariant(*value, true);
        root->addToObjectList(kVariantList, stored, true);
    }
    const tresult result = writeListDocument(*root, out);
    root->release();
    return result;
}

QmMedia::ITList<FVariant>* variantsFromXml(const char8* text)
{
    auto* root = new FAttributes;
    if (!readListDocument(text, *root))
    {
        root->release();
        return nullptr;
    }
    auto* list = new QmMedia::ReferenceListAdapter<FVariant>;
    const uint32 count = root->listCount(kVariantList);
    // The walk below advances the tree's list cursor, so it has to start from the front.
    root->rewindListCursor(kVariantList);
    for (uint32 i = 0; i < count; ++i)
    {
        CmObject* object = root->getNextListObject(kVariantList);
        if (!object) continue;
        // The list keeps copies of its own; the stored variant frees its value with itself.
        if (object->isTypeOf("CmVariant", true)) list->add(static_cast<CmVariant*>(object)->toFVariant());
        // Released whether or not its type matched, so passed-over objects do not leak.
        object->release();
    }
    root->release();
    return list;
}

} // namespace Quelmarsh::MediaIO
