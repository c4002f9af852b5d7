#pragma once

#include "core/referenceimpl.h"
#include "system/xml/iparser.h"

namespace Quelmarsh::Xml
{

// The XML parser on expat. Each parse makes its own expat parser and reads the
// stream in blocks straight into expat's buffer. One thread at a time.
class Parser : public Core::ReferenceImpl<IParser>
{
public:
    // Forwards every event to the target; without one it stops the parse.
    class MyProcessor : public Reader::ProcessorAdapter
    {
    public:
        int32 startElement(Core::StringView name, const Attributes& attributes) override;
        int32 endElement(Core::StringView name) override;
        int32 comment(Core::StringView text) override;
        int32 characters(Core::StringView text) override;

        IProcessor* target = nullptr; // not owned
    };

    static constexpr int32 kBlockSize = 32768;

    Parser() = default;

    ParseResult parse(const IPtr<IBStream>& stream, int32 encoding) override;
    void setProcessor(IProcessor* processor) override { forwarder.target = processor; }

protected:
    void finalRelease() override {}

private:
    MyProcessor forwarder;
};

} // namespace Quelmarsh::Xml
