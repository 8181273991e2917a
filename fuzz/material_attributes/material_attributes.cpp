// Reads arbitrary bytes as an attribute XML file and hands the container to
// the attribute readers of a material renderer, a material, a light and a
// global parameter manager (all of them and the values only); then writes
// each back out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzVideoDriver.h"

#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

class BytesSource : public io::IFileReadCallBack {
public:
    BytesSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    int read(void* buffer, int sizeToRead) override {
        std::size_t n = static_cast<std::size_t>(sizeToRead);
        if (n > m_size) n = m_size;
        if (n) std::memcpy(buffer, m_data, n);
        m_data += n;
        m_size -= n;
        return static_cast<int>(n);
    }
    long getSize() const override { return static_cast<long>(m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// A renderer with a parameter of every value type (some arrays) and two
// techniques, the second of two passes.
boost::intrusive_ptr<CMaterialRenderer> makeRenderer() {
    struct Row {
        const char* name;
        u16 type;
        u8 valueType;
        u32 arraySize;
    };
    static const Row rows[] = {
        {"i", ESPT_CONSTANT, ESPVT_INT, 1},      {"i2", ESPT_CONSTANT, ESPVT_INT2, 2},
        {"i3", ESPT_CONSTANT, ESPVT_INT3, 1},    {"i4", ESPT_CONSTANT, ESPVT_INT4, 1},
        {"f", ESPT_CONSTANT, ESPVT_FLOAT, 3},    {"f2", ESPT_CONSTANT, ESPVT_FLOAT2, 1},
        {"f3", ESPT_CONSTANT, ESPVT_FLOAT3, 1},  {"f4", ESPT_CONSTANT, ESPVT_FLOAT4, 2},
        {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 2}, {"t", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
        {"cube", ESPT_TEXTURE, ESPVT_SAMPLERCUBE, 1}, {"c", ESPT_COLOR, ESPVT_COLOR, 1},
        {"cf", ESPT_CONSTANT, ESPVT_COLORF, 1},  {"l", ESPT_LIGHT, ESPVT_LIGHT, 2},
        {"b", ESPT_CONSTANT, ESPVT_UBYTE, 4},    {"m3", ESPT_CONSTANT, ESPVT_FLOAT3X3, 1},
    };
    std::vector<SShaderParameterDef> defs;
    std::vector<const SShaderParameterDef*> pointers;
    u32 offset = 0;
    for (const Row& r : rows) {
        SShaderParameterDef d;
        d.Name = core::SSharedString(r.name);
        d.Semantic = r.type;
        d.ValueType = r.valueType;
        d.SubID = 255;
        d.ArraySize = r.arraySize;
        d.Offset = offset;
        offset += shaderparameter::getElementSize(r.valueType) * r.arraySize;
        defs.push_back(d);
    }
    for (const SShaderParameterDef& d : defs) pointers.push_back(&d);
    CMaterialRenderer::SPassDesc passes[3];
    CMaterialRenderer::STechniqueDesc techniques[2] = {{"low", 1, &passes[0]}, {"high", 2, &passes[1]}};
    return CMaterialRenderer::allocate(nullptr, 1, "fuzz", techniques, 2, u16(defs.size()), pointers.data(), offset, 0,
                                       nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesSource source(data, size);
    io::IXMLReader* reader = io::createIXMLReader(&source);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(fuzzsupport::VideoDriver()), false);
    {
        io::CXMLAttributesReader in(reader, false);
        in.read(attributes.get());
    }
    reader->drop();
    while (attributes->getGroupName().size()) attributes->leaveGroup();

    {
        boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer();
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "fuzz");
        boost::intrusive_ptr<CLight> light = CLight::allocate();
        CGlobalMaterialParameterManager globals;
        io::SAttributeReadWriteOptions contentOnly;
        contentOnly.Flags = 2;

        renderer->deserializeAttributes(attributes.get(), nullptr);
        material->deserializeAttributes(attributes.get());
        light->deserializeAttributes(attributes.get());
        globals.deserializeAttributes(attributes.get(), nullptr);
        globals.deserializeAttributes(attributes.get(), &contentOnly);

        boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(fuzzsupport::VideoDriver()), false);
        renderer->serializeAttributes(out.get(), &contentOnly);
        material->serializeAttributes(out.get());
        light->serializeAttributes(out.get());
        globals.serializeAttributes(out.get(), nullptr);
        globals.releaseAllParameterValues();
    }
    attributes = nullptr;
    fuzzsupport::ForgetInput();
    return 0;
}
