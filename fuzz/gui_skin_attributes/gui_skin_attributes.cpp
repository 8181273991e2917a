// Reads arbitrary bytes as an attribute XML file into the GUI environment's
// attributes (the skin type and the skin's colours, sizes, texts and
// icons), then runs every drawing operation of the resulting skin.
#include <cstddef>
#include <cstdint>

#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using zorvex::core::rect;
using zorvex::s32;

// Draws with a null element throughout, so the skin has to manage without an owner widget.
void drawEverything(zorvex::gui::IGUISkin* skin) {
    // The clip cuts r down to its upper left part. In tiny the lower right corner lies above and
    // left of the upper left one, giving a width and height of -1.
    const rect<s32> r(10, 20, 110, 220), clip(0, 0, 60, 60), tiny(5, 5, 4, 4);
    const zorvex::video::SColor c(200, 10, 20, 30);
    for (const rect<s32>& area : {r, tiny}) {
        skin->drawButtonPane(nullptr, area, &clip);
        skin->drawPressedButtonPane(nullptr, area);
        skin->drawSunkenPane(nullptr, c, true, true, area);
        skin->drawSunkenPane(nullptr, c, false, false, area, &clip);
        skin->drawWindowBackground(nullptr, true, c, area);
        skin->drawMenuPane(nullptr, area);
        skin->drawToolBarPane(nullptr, area);
        skin->drawTabButton(nullptr, true, area, nullptr, zorvex::gui::EGUIA_UPPERLEFT);
        skin->drawTabButton(nullptr, false, area, &clip, zorvex::gui::EGUIA_LOWERRIGHT);
        // The two calls differ in clip, alignment and the number before it: -1 in one and 7 in the
        // other.
        skin->drawTabBody(nullptr, true, true, area, nullptr, -1, zorvex::gui::EGUIA_UPPERLEFT);
        skin->drawTabBody(nullptr, true, true, area, &clip, 7, zorvex::gui::EGUIA_LOWERRIGHT);
        skin->drawRectangle(nullptr, c, area);
    }
    // Running to EGDI_COUNT covers icons added to the enumeration later. The icon numbers come
    // from the attributes, so each lookup may meet an arbitrary value.
    for (s32 icon = 0; icon < zorvex::gui::EGDI_COUNT; ++icon)
        skin->drawIcon(nullptr, zorvex::gui::E_GUI_DEFAULT_ICON(icon), zorvex::core::position2d<s32>(30, 30), 0,
                       12345, true, &clip);
    // Only the lookup matters here; the returned text is discarded.
    for (s32 i = 0; i < zorvex::gui::EGDT_COUNT; ++i)
        skin->getDefaultText(zorvex::gui::E_GUI_DEFAULT_TEXT(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static boost::intrusive_ptr<zorvex::io::IFileSystem> fileSystem(new zorvex::io::CFileSystem());
    static boost::intrusive_ptr<zorvex::video::CNullDriver> driver(
        new zorvex::video::CNullDriver(nullptr, zorvex::core::dimension2d<s32>(320, 240)), false);
    // Built once and never dropped, so settings made by one input can still be in force when the
    // next one runs.
    static zorvex::gui::CGUIEnvironment* environment =
        new zorvex::gui::CGUIEnvironment(fileSystem, driver.get(), nullptr);

    // The final false leaves the bytes with the caller; the file must not free them.
    zorvex::io::IReadFile* file = fileSystem->createMemoryReadFile(const_cast<std::uint8_t*>(data),
                                                                   static_cast<std::int32_t>(size), "skin.xml", false);
    if (!file)
        return 0;
    zorvex::io::IXMLReader* reader = fileSystem->createXMLReader(file);
    // Our reference is given up before the null check, so both outcomes release the file.
    file->drop();
    if (!reader)
        return 0;
    auto* attributes = new zorvex::io::CAttributes(driver.get());
    {
        // The inner scope destroys the attribute reader before the XML reader it works on is
        // dropped.
        zorvex::io::CXMLAttributesReader in(reader, false);
        in.read(attributes);
    }
    reader->drop();

    // Has to come before getSkin, since the attributes include the skin type and reading them may
    // replace the skin; a pointer fetched earlier could be stale.
    environment->deserializeAttributes(attributes, nullptr);
    if (zorvex::gui::IGUISkin* skin = environment->getSkin()) {
        drawEverything(skin);
        // Writing back reads the skin's values once more after drawing; the container is then
        // thrown away.
        auto* out = new zorvex::io::CAttributes(driver.get());
        environment->serializeAttributes(out, nullptr);
        out->drop();
    }
    attributes->drop();
    return 0;
}
