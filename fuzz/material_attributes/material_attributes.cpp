// Reads arbitrary bytes as an attribute XML file and hands the container to
// the attribute readers of a material renderer, a material, a light and a
// global parameter manager (all of them and the values only); then writes
// each back out.
#include <cstddef>
#include <cstdint>

#include "FuzzBytesSource.h"
#include "FuzzVideoDriver.h"
#include "MaterialTestUtil.h"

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

// A renderer with a parameter of every value type (some arrays) and two
// techniques, the second of two passes.
boost::intrusive_ptr<CMaterialRenderer> makeRenderer() {
    return materialtest::makeRenderer(
        nullptr,
        {{"i", ESPT_CONSTANT, ESPVT_INT},         {"i2", ESPT_CONSTANT, ESPVT_INT2, 2},
         {"i3", ESPT_CONSTANT, ESPVT_INT3},       {"i4", ESPT_CONSTANT, ESPVT_INT4},
         {"f", ESPT_CONSTANT, ESPVT_FLOAT, 3},    {"f2", ESPT_CONSTANT, ESPVT_FLOAT2},
         {"f3", ESPT_CONSTANT, ESPVT_FLOAT3},     {"f4", ESPT_CONSTANT, ESPVT_FLOAT4, 2},
         {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 2}, {"t", ESPT_TEXTURE, ESPVT_SAMPLER2D},
         {"cube", ESPT_TEXTURE, ESPVT_SAMPLERCUBE}, {"c", ESPT_COLOR, ESPVT_COLOR},
         {"cf", ESPT_CONSTANT, ESPVT_COLORF},     {"l", ESPT_LIGHT, ESPVT_LIGHT, 2},
         {"b", ESPT_CONSTANT, ESPVT_UBYTE, 4},    {"m3", ESPT_CONSTANT, ESPVT_FLOAT3X3}},
        {{"low", {{nullptr}}}, {"high", {{nullptr}, {nullptr}}}}, {}, "fuzz", 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::BytesSource source(data, size);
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
