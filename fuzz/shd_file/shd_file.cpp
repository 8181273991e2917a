// Reads arbitrary bytes as a shader description file (.shd) and lets shaders
// update themselves from it, then writes the descriptions back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzBytesSource.h"
#include "FuzzVideoDriver.h"

#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/video/CNullShaderManager.h"

namespace {

using fuzzsupport::BytesSource;

// A shader with tables, as a linked program has them.
class TableShader : public zorvex::video::IShader {
public:
    TableShader() : IShader(0, "fuzz", nullptr) {
        m_a[0].Name = "aPos";
        m_a[1].Name = "aNormal";
        m_p[0].Name = "uWorld";
        m_p[1].Name = "uTex";
        m_attributes = m_a;
        m_attributeCount = 2;
        m_groups[0].Definitions = m_p;
        m_groups[0].Count = 1;
        m_groups[1].Definitions = m_p + 1;
        m_groups[1].Count = 1;
    }
    void onDriverReset() override {}

private:
    zorvex::video::SShaderAttributeEntry m_a[2];
    zorvex::video::SShaderParameterDef m_p[2];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesSource source(data, size);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(&source);
    if (!reader) return 0;
    // Texture attributes resolve their names through the driver's texture
    // manager and the engine file system.
    auto* attributes = new zorvex::io::CAttributes(fuzzsupport::VideoDriver());
    {
        zorvex::io::CXMLAttributesReader in(reader, false);
        in.read(attributes);
    }
    reader->drop();
    while (attributes->getGroupName().size()) attributes->leaveGroup();

    boost::intrusive_ptr<TableShader> table(new TableShader());
    table->deserializeAttributes(attributes);
    boost::intrusive_ptr<zorvex::video::CNullShader> empty(new zorvex::video::CNullShader(0, "", nullptr));
    empty->deserializeAttributes(attributes);
    table->findAttribute(17);
    table->findParameterBySemantic(2, 1, 0);

    auto* out = new zorvex::io::CAttributes(nullptr);
    table->serializeAttributes(out);
    empty->serializeAttributes(out);
    out->drop();
    attributes->drop();
    fuzzsupport::ForgetInput();
    return 0;
}
