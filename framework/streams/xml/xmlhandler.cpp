/*
 * Keeps the handler's objects in an array used as a stack, with index 0 as its top; pushing,
 * reading and popping must all agree on that end.
 */
#include "framework/streams/xml/xmlhandler.h"

namespace Quelmarsh
{

XmlHandler::XmlHandler()
{
    // Ownership makes the array release an element when popElement removes it.
    elements.setOwnership(CmContainer::kOwned);
}

tresult XmlHandler::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == INewXmlHandler::iid)
    {
        addRef();
        *object = static_cast<INewXmlHandler*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

void XmlHandler::pushElement(CmObject* element)
{
    elements.insertAt(0, element);
}

CmObject* XmlHandler::topElement() const
{
    return elements.isEmpty() ? nullptr : elements.at(0);
}

void XmlHandler::popElement()
{
    if (!elements.isEmpty()) elements.removeAt(0);
}

} // namespace Quelmarsh
