// GUI files (saving and loading element trees with the skin) and the
// default element factory's kinds.
#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "zorvex/gui/IGUITab.h"
#include "GUITestSupport.h"
#include "support/engine/MemoryWriteFile.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIColorSelectDialog.h"
#include "zorvex/gui/IGUIContextMenu.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/gui/IGUIFileOpenDialog.h"
#include "zorvex/gui/IGUIImage.h"
#include "zorvex/gui/IGUISpinBox.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/gui/IGUITabControl.h"
#include "zorvex/gui/IGUIWindow.h"
#include "zorvex/io/IAttributes.h"

namespace guifiles {
namespace {

using namespace guitest;

// Saves element trees from one environment, loads them into a second one on the same driver and
// file system, and compares the two. save() leaves the file's bytes in Saved and load() reads them
// from there, so a test saves first or brings its own XML through loadText(). describe() flattens
// a tree into lines of text, which makes two trees comparable as vectors. Other tests cover where
// loaded elements are placed, what happens with bad input, and the kinds that the default factory
// can make.
std::string narrow(const core::stringw& text)
{
  std::string result;
  for (wchar_t c : text)
    result += char(c);
  return result;
}

// Every saved element in tree order: its depth, kind and attributes.
void describe(IGUIEnvironment* env, IGUIElement* element, int depth, std::vector<std::string>& out)
{
  for (IGUIElement* child : element->getChildren())
  {
    // Parts that an element makes for itself are left out together with what lies below them,
    // since the recursion comes after this line.
    if (child->isSubElement())
      continue;
    io::IAttributes* attributes = env->getFileSystem()->createEmptyAttributes(env->getVideoDriver());
    child->serializeAttributes(attributes, nullptr);
    std::string line = std::to_string(depth) + " " + child->getTypeName() + ":";
    // Attributes are listed in their stored order, so two elements compare equal only if names,
    // values and order agree.
    for (u32 i = 0; i < attributes->getAttributeCount(); ++i)
      line += std::string(" ") + attributes->getAttributeName(s32(i)) + "=" + narrow(attributes->getStringW(s32(i)));
    attributes->drop();
    out.push_back(line);
    describe(env, child, depth + 1, out);
  }
}

class GUIFileTest : public GUITest
{
protected:
  // A second environment on the same driver and file system.
  CGUIEnvironment* freshEnvironment()
  {
    // Meant for one call in a test: the single pointer is what the destructor drops.
    Fresh = new CGUIEnvironment(FileSystem, Video.get(), nullptr);
    return Fresh;
  }
  // Runs before the base class is destroyed, so the second environment goes while the fixture's
  // driver and file system members still exist.
  ~GUIFileTest() override
  {
    if (Fresh)
      static_cast<IGUIEnvironment*>(Fresh)->drop();
  }

  std::string save(IGUIElement* start = nullptr)
  {
    auto* file = new testsupport::MemoryWriteFile();
    EXPECT_TRUE(Env->saveGUI(file, start));
    // Copied before the drop, as the bytes belong to the file object.
    Saved = file->bytes;
    file->drop();
    // The writer stores 32-bit characters; the text's low bytes are enough
    // to look for names.
    std::string text;
    // Takes bytes 0, 4, 8 and so on. The bound i + 3 leaves out an incomplete character at the
    // end.
    for (std::size_t i = 0; i + 3 < Saved.size(); i += 4)
      text += char(Saved[i]);
    return text;
  }
  // Without a parent the elements go to the root. The return value is loadGUI's own, so callers
  // can expect failure as well.
  bool load(IGUIEnvironment* env, IGUIElement* parent = nullptr)
  {
    io::IReadFile* file = FileSystem->createMemoryReadFile(Saved.data(), s32(Saved.size()), "saved.xml", false);
    const bool loaded = env->loadGUI(file, parent);
    file->drop();
    return loaded;
  }
  bool loadText(IGUIEnvironment* env, const std::string& xml, IGUIElement* parent = nullptr)
  {
    // One byte for each character here, while save() produces four; the reader accepts both.
    // Whatever was saved before is replaced.
    Saved.assign(xml.begin(), xml.end());
    return load(env, parent);
  }

  CGUIEnvironment* Fresh = nullptr;
  std::vector<std::uint8_t> Saved;
};

TEST_F(GUIFileTest, ATreeOfEveryKindComesBackWithItsSkin)
{
  // Widgets lay themselves out with the skin they are made with: the skin
  // comes first, as it does when loading.
  IGUISkin* skin = Env->createSkin(EGST_WINDOWS_CLASSIC);
  // This colour and the size below are changed from what the skin came with, so finding them after
  // loading shows that they were read from the file.
  skin->setColor(EGDC_BUTTON_TEXT, video::SColor(255, 1, 2, 3));
  skin->setSize(EGDS_WINDOW_BUTTON_WIDTH, 21);
  Env->setSkin(skin);
  skin->drop();

  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  IGUIWindow* window = Env->addWindow(Rect(10, 10, 300, 200), false, L"Window", nullptr, 4);
  IGUITabControl* tabs = Env->addTabControl(Rect(20, 20, 200, 150), window, true, true, 7);
  tabs->addTab(L"first")->setName("page one");
  tabs->addTab(L"second");
  Env->addButton(Rect(5, 5, 50, 25), tabs->getTab(1), 9, L"Press", L"tip");
  for (s32 i = 0; i < factory->getCreatableTypeCount(); ++i)
  {
    const char* kind = factory->getCreatableTypeName(u32(i));
    const std::string name(kind);
    // Dialogs sit in modal screens of their own (below), and an empty modal
    // screen has no attributes, so no entry in the file; the pop-up menu
    // comes last since a later element taking the focus closes it.
    if (name == "fileOpenDialog" || name == "colorSelectDialog" || name == "contextMenu" || name == "modalScreen")
      continue;
    // The button goes into the window and the other kinds under the root, so factory-made elements
    // are saved at both levels.
    IGUIElement* made = factory->createElement(kind, name == "button" ? window : nullptr);
    ASSERT_NE(made, nullptr) << kind;
    made->setText(L"some text");
    // The attribute text of a float keeps no "e+" exponent.
    if (name == "spinBox")
      static_cast<IGUISpinBox*>(made)->setRange(-10.5f, 99.25f);
  }
  Env->addContextMenu(Rect(0, 0, 80, 60))->addItem(L"item", 3);

  const std::string text = save();
  EXPECT_NE(text.find("zorvex_gui"), std::string::npos);
  std::vector<std::string> before;
  // Taken right after saving, so it describes the same state as the file.
  describe(Env, root(), 0, before);

  CGUIEnvironment* other = freshEnvironment();
  // The second environment starts with another skin type, so the classic type found after loading
  // has to come from the file.
  EXPECT_EQ(other->getSkin()->getType(), EGST_WINDOWS_METALLIC);
  ASSERT_TRUE(load(other));
  std::vector<std::string> after;
  describe(other, other->getRootGUIElement(), 0, after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(other->getSkin()->getType(), EGST_WINDOWS_CLASSIC);
  EXPECT_EQ(other->getSkin()->getColor(EGDC_BUTTON_TEXT), video::SColor(255, 1, 2, 3));
  EXPECT_EQ(other->getSkin()->getSize(EGDS_WINDOW_BUTTON_WIDTH), 21);
  // The saved file must not resize the root of the environment that loads it.
  EXPECT_EQ(other->getRootGUIElement()->getAbsolutePosition(), Rect(0, 0, 640, 480));

  // The window's title-bar buttons are not saved but made again by it.
  auto* loadedWindow = static_cast<IGUIWindow*>(other->findElementById(4));
  ASSERT_NE(loadedWindow, nullptr);
  EXPECT_NE(loadedWindow->getCloseButton(), nullptr);
}

TEST_F(GUIFileTest, DialogsComeBackInModalScreens)
{
  // False makes the dialog without a modal screen, so the screens found after loading were made by
  // the load.
  Env->addFileOpenDialog(L"Open", false);
  Env->addColorSelectDialog(L"Colour", false);
  save();
  CGUIEnvironment* other = freshEnvironment();
  ASSERT_TRUE(load(other));
  // The factory makes its dialogs modal.
  const auto& top = other->getRootGUIElement()->getChildren();
  // Each dialog gets a screen of its own, in the order in which the dialogs were saved.
  ASSERT_EQ(top.size(), 2u);
  const char* const kinds[] = {"fileOpenDialog", "colorSelectDialog"};
  const wchar_t* const titles[] = {L"Open", L"Colour"};
  int i = 0;
  for (IGUIElement* screen : top)
  {
    EXPECT_EQ(screen->getType(), EGUIET_MODAL_SCREEN);
    ASSERT_EQ(screen->getChildren().size(), 1u);
    IGUIElement* dialog = screen->getChildren().front();
    EXPECT_STREQ(dialog->getTypeName(), kinds[i]);
    EXPECT_EQ(core::stringw(dialog->getText()), titles[i]);
    ++i;
  }
}

TEST_F(GUIFileTest, WithoutASkinThereIsNoWrapperAndElementsGoUnderTheParent)
{
  Env->addButton(Rect(1, 2, 3, 4), nullptr, 5, L"b");
  // The button is made while there is still a skin. Taking the skin away before saving is what
  // leaves out the wrapper element.
  Env->setSkin(nullptr);
  const std::string text = save();
  EXPECT_EQ(text.find("zorvex_gui"), std::string::npos);
  EXPECT_NE(text.find("element"), std::string::npos);

  CGUIEnvironment* other = freshEnvironment();
  IGUIElement* holder = other->addStaticText(L"holder", Rect(0, 0, 10, 10));
  ASSERT_TRUE(load(other, holder));
  // With no wrapper in the file, the parent passed to loadGUI receives the elements.
  ASSERT_EQ(holder->getChildren().size(), 1u);
  EXPECT_EQ(holder->getChildren().front()->getID(), 5);
  EXPECT_EQ(other->getSkin()->getType(), EGST_WINDOWS_METALLIC) << "no skin attributes, the skin stays";
}

TEST_F(GUIFileTest, AWrapperLoadedWithAParentGoesToTheRoot)
{
  Env->addButton(Rect(1, 2, 3, 4), nullptr, 5, L"b");
  save();
  CGUIEnvironment* other = freshEnvironment();
  IGUIElement* holder = other->addStaticText(L"holder", Rect(0, 0, 10, 10));
  // The same call as in the test above, but this file has the wrapper, and that overrides the
  // parent.
  ASSERT_TRUE(load(other, holder));
  EXPECT_TRUE(holder->getChildren().empty());
  // The holder was added first, so the loaded button is the last child.
  EXPECT_EQ(other->getRootGUIElement()->getChildren().back()->getID(), 5);
}

TEST_F(GUIFileTest, SavingASubtreeWritesItAsAnElement)
{
  IGUIWindow* window = Env->addWindow(Rect(10, 10, 100, 100), false, L"w", nullptr, 3);
  Env->addButton(Rect(1, 2, 30, 40), window, 6);
  // Lies outside the saved window and so must be absent after loading.
  Env->addButton(Rect(1, 2, 30, 40), nullptr, 8);
  // A start other than the root is written itself, not just its children, and without the wrapper.
  const std::string text = save(window);
  EXPECT_EQ(text.find("zorvex_gui"), std::string::npos);
  CGUIEnvironment* other = freshEnvironment();
  ASSERT_TRUE(load(other));
  IGUIElement* loaded = other->findElementById(3);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded->getElementFromId(6), nullptr);
  EXPECT_EQ(other->findElementById(8), nullptr);
}

TEST_F(GUIFileTest, UnknownKindsAndNamesAreLoggedAndSkipped)
{
  testsupport::RecordingLogger log;
  CGUIEnvironment* other = freshEnvironment();
  IGUIWindow* window = other->addWindow(Rect(0, 0, 100, 100), false, nullptr, nullptr, 1);
  // The unknown outer element is not created and its id 77 is lost, but reading goes on inside it.
  // The button within is made under the root, not under the window passed as the parent.
  const std::string xml = "<element type=\"nothing\"><attributes><int name=\"Id\" value=\"77\"/></attributes>"
                          "<element type=\"button\"><attributes><int name=\"Id\" value=\"12\"/></attributes>"
                          "</element><stray/></element>";
  ASSERT_TRUE(loadText(other, xml, window));
  EXPECT_TRUE(log.has("Could not create GUI element of unknown type: nothing", ELL_INFORMATION));
  EXPECT_TRUE(log.has("Found unknown element in zorvex GUI file: stray", ELL_INFORMATION));
  IGUIElement* button = other->findElementById(12);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getParent(), other->getRootGUIElement());
  EXPECT_EQ(other->findElementById(77), nullptr);
}

TEST_F(GUIFileTest, OpenFailuresAreErrors)
{
  testsupport::RecordingLogger log;
  testsupport::TempDir dir;
  EXPECT_FALSE(Env->loadGUI(dir.file("missing.xml").c_str()));
  EXPECT_TRUE(log.has("Unable to open gui file: " + dir.file("missing.xml"), ELL_ERROR));
  // The cast picks the overload, as a plain nullptr would fit the file name version too.
  EXPECT_FALSE(Env->loadGUI(static_cast<io::IReadFile*>(nullptr)));
  EXPECT_TRUE(log.has("Unable to open GUI file", ELL_ERROR));
  EXPECT_FALSE(Env->saveGUI(static_cast<io::IWriteFile*>(nullptr)));
  // The folders in this path do not exist, and saving reports failure instead of making them.
  EXPECT_FALSE(Env->saveGUI((dir.path() + "no/such/folder/x.xml").c_str()));
  // The failed loads left no elements behind.
  EXPECT_EQ(root()->getChildren().size(), 0u);
}

TEST_F(GUIFileTest, SavingAndLoadingByName)
{
  testsupport::TempDir dir;
  Env->addCheckBox(true, Rect(1, 2, 3, 4), nullptr, 31, L"c");
  // The overload that takes a name opens and closes the file itself, so it can be read back at
  // once.
  ASSERT_TRUE(Env->saveGUI(dir.file("gui.xml").c_str()));
  CGUIEnvironment* other = freshEnvironment();
  ASSERT_TRUE(other->loadGUI(dir.file("gui.xml").c_str()));
  ASSERT_NE(other->findElementById(31), nullptr);
  EXPECT_STREQ(other->findElementById(31)->getTypeName(), "checkBox");
}

TEST_F(GUIFileTest, RectanglesAndSizesReadFromFilesStayNearTheOrigin)
{
  // Coordinates near the int limits would overflow where the button adds
  // them up to draw itself.
  IGUIButton* button = Env->addButton(Rect(0, 0, 10, 10));
  io::IAttributes* in = FileSystem->createEmptyAttributes(Video.get());
  // Starts from the button's own attributes, so the three values replaced below are the unusual
  // ones and the rest stay valid.
  button->serializeAttributes(in, nullptr);
  const s32 big = 2147483647;
  in->setRect("Rect", Rect(big - 600, -big, big, big));
  in->setRect("ImageRect", Rect(-big, -big, big, big));
  in->setVector2di("MinSize", core::vector2d<s32>(big, big));
  button->deserializeAttributes(in, nullptr);
  in->drop();
  const s32 m = IGUIElement::MaxFileCoordinate;
  // The clamped minimum size widens the clamped rectangle.
  EXPECT_EQ(button->getRelativePosition(), Rect(m, -m, 2 * m, m));
  Env->drawAll();
}

TEST_F(GUIFileTest, NestingIsReadToABoundedDepth)
{
  // 200 levels past the limit, so the file is certain to run into it.
  const int levels = CGUIEnvironment::MaxReadDepth + 200;
  std::string xml;
  for (int i = 0; i < levels; ++i)
    xml += "<element type=\"tab\">";
  for (int i = 0; i < levels; ++i)
    xml += "</element>";
  CGUIEnvironment* other = freshEnvironment();
  // Going past the limit is not an error: the load succeeds and the deeper levels are left out.
  ASSERT_TRUE(loadText(other, xml));
  int depth = 0;
  // Each tab holds at most one child, so following the first child measures the whole chain.
  for (IGUIElement* e = other->getRootGUIElement(); !e->getChildren().empty(); e = e->getChildren().front())
    ++depth;
  // The outermost element counts as well, hence one more than the limit. Of the 200 extra levels,
  // 199 leave no element.
  EXPECT_EQ(depth, CGUIEnvironment::MaxReadDepth + 1);
}

// ---------------------------------------------------------------------------
// The default factory

TEST_F(GUIFileTest, TheFactoryMakesEveryKind)
{
  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  for (s32 i = 0; i < factory->getCreatableTypeCount(); ++i)
  {
    const char* kind = factory->getCreatableTypeName(u32(i));
    ASSERT_NE(kind, nullptr);
    // A kind's index in the factory equals its enum value, so the order of the list has to follow
    // the enum.
    EXPECT_EQ(factory->getCreatableType(u32(i)), E_GUI_ELEMENT_TYPE(i));
    IGUIElement* made = factory->createElement(kind, nullptr);
    ASSERT_NE(made, nullptr) << kind;
    EXPECT_STREQ(made->getTypeName(), kind);
    // A new element has the id -1, whatever its kind.
    EXPECT_EQ(made->getID(), -1) << kind;
    const std::string name(kind);
    if (name == "fileOpenDialog" || name == "colorSelectDialog")
    {
      EXPECT_EQ(made->getParent()->getType(), EGUIET_MODAL_SCREEN) << kind;
      EXPECT_EQ(made->getParent()->getParent(), root());
    }
    else if (name != "modalScreen")
    {
      EXPECT_EQ(made->getParent(), root()) << kind;
    }
    if (name == "image") {
      EXPECT_EQ(made->getRelativePosition(), Rect(0, 0, 0, 0));
    }
    if (name == "staticText") {
      EXPECT_TRUE(static_cast<IGUIStaticText*>(made)->isWordWrapEnabled());
    }
    if (name == "meshViewer" || name == "table") {
      EXPECT_EQ(made->getRelativePosition(), Rect(0, 0, 100, 100));
    }
  }
  // Names are case-sensitive: "button" is a kind, "Button" is not.
  EXPECT_EQ(factory->createElement("Button", nullptr), nullptr);
  // An index past the last kind gives a null name and, below, the general element type, so callers
  // can probe without checking the count first.
  EXPECT_EQ(factory->getCreatableTypeName(22u), nullptr);
  EXPECT_EQ(factory->getCreatableType(22u), EGUIET_ELEMENT);
}

} // namespace
} // namespace guifiles
