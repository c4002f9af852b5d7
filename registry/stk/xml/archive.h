#pragma once

#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "framework/streams/ibstream.h"
#include "ipc/reflection/typerepository.h"
#include "registry/stk/iarchive.h"
#include "registry/stk/xml/objecthandler.h"
#include "registry/stk/xml/reader.h"
#include "registry/stk/xml/writer.h"
#include "system/xml/iwriter.h"

namespace Quelmarsh::STK
{
namespace XML
{

// One load or save of a tree in the XML form of Format over a stream, which the
// archive references while it lives. Documents are written with indentation and the
// XML declaration.
template <class Format>
class Archive final : public Core::ReferenceImpl<IArchive<typename Format::Root>>
{
public:
    using Root = typename Format::Root;

    explicit Archive(IPtr<IBStream> stream, const Format& format = Format::instance())
        : documentStream(std::move(stream)), documentFormat(format), handler(owned(new ObjectHandler<Root>()))
    {
    }

    bool canRead() const override { return true; }
    IPtr<Root> read() override;

    bool readInto(Root& target) override
    {
        const IPtr<Root> root = read();
        if (!root || root->reflectedTypeId() != target.reflectedTypeId()) return false;
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(target.reflectedTypeId());
        if (!type) return false;
        const void* source = dynamic_cast<const void*>(root.get());
        void* destination = dynamic_cast<void*>(&target);
        for (const RTK::IField* field : type->fields())
            field->setValue(destination, field->address(source));
        return true;
    }

    bool canWrite() const override { return true; }
    bool writeTree(const Root& record) override { return write(record, true); }
    bool writeElement(const Root& record) override { return write(record, false); }

    const Format& format() const { return documentFormat; }
    const IPtr<IBStream>& stream() const { return documentStream; }
    IObjectHandler<Root>& objectHandler() const { return *handler; }

private:
    // False unless every piece of the document reached the stream: the XML writer
    // stops at its first failed write and its close tells.
    bool write(const Root& record, bool wholeTree)
    {
        IPtr<Xml::IWriter> xml = documentFormat.moduleFactory().template make<Xml::IWriter>();
        if (!xml || xml->open(documentStream, Xml::IWriter::kIndent, {}) != Xml::IWriter::kOk) return false;
        Writer<Format> writer(documentFormat, *xml, writeAllFields);
        const bool written =
            wholeTree ? writer.writeSubTree(record) : writer.writeElementStart(record, {}, true);
        const bool closed = xml->close() == Xml::IWriter::kOk;
        return written && closed;
    }

    IPtr<IBStream> documentStream;
    const Format& documentFormat;
    IPtr<IObjectHandler<Root>> handler;
    bool writeAllFields = false;
};

} // namespace XML

// Reads the tree in the archive's stream with the archive's object handler: its root,
// or null when the stream holds no well-formed document with a record.
template <class Format>
IPtr<typename Format::Root> loadDocument(const XML::Archive<Format>& archive)
{
    XML::Reader<Format> reader(archive.stream(), archive.format(), archive.objectHandler());
    return reader.read();
}

template <class Format>
IPtr<typename Format::Root> XML::Archive<Format>::read()
{
    return loadDocument(*this);
}

} // namespace Quelmarsh::STK
