#pragma once

#include "cm/cmarray.h"
#include "framework/streams/xml/inewxmlparser.h"

namespace Quelmarsh
{

// Base of the handlers of expat-based parses: a Cm object with the handler interface
// and a stack of the objects the handler builds, newest first, which it owns.
// Subclasses implement the callbacks.
class XmlHandler : public CmObject, public INewXmlHandler
{
public:
    QM_DECLARE_CLASS(XmlHandler, CmObject)

    XmlHandler();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Takes over the caller's reference.
    void pushElement(CmObject* element);
    // The newest element, or null.
    CmObject* topElement() const;
    // Removes and releases the newest element.
    void popElement();

protected:
    CmArray elements;
};

} // namespace Quelmarsh
