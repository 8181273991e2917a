/*
 * Declares the abstract interface that applications and elements share for one GUI. Device events
 * enter through postEventFromUser, and setFocus and its companions keep track of the focused
 * element. drawAll paints the tree using the look held in the current skin. Elements enter the
 * tree through the typed add functions, through a registered factory by type name, or from a saved
 * description read by loadGUI. Most results are raw pointers, so the types say nothing about
 * ownership; the notes at the single functions do.
 */
#pragma once
// The GUI environment: the root of the element tree, the dispatcher of the
// device's mouse and key events, the painter of the tree and the owner of
// the skin, fonts, sprite banks and element factories.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/IEventReceiver.h"
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/gui/EGUIElementTypes.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/ITexture.h"

namespace zorvex {
class IOSOperator;
namespace io {
// Forward declarations are enough for types used here through pointers. IReadFile, IWriteFile and
// IXMLReader are not declared here, so they have to keep coming in through the includes above.
class IAttributes;
class IXMLWriter;
struct SAttributeReadWriteOptions;
} // namespace io
namespace video {
class IVideoDriver;
}
} // namespace zorvex

namespace zorvex::gui {

// Code that calls a widget's own methods, or converts its pointer to IGUIElement*, needs that
// widget's header, because an incomplete type has no known base. IGUIElement itself is already
// complete here, since IGUISkin.h includes its header.
class IGUIButton;
class IGUICheckBox;
class IGUIColorSelectDialog;
class IGUIComboBox;
class IGUIContextMenu;
class IGUIEditBox;
class IGUIElement;
class IGUIElementFactory;
class IGUIFileOpenDialog;
class IGUIFont;
class IGUIImage;
class IGUIInOutFader;
class IGUIListBox;
class IGUIMeshViewer;
class IGUIScrollBar;
class IGUISpinBox;
class IGUISpriteBank;
class IGUIStaticText;
class IGUITab;
class IGUITabControl;
class IGUITable;
class IGUIToolBar;
class IGUITTFont;
class IGUIWindow;

// Its reference count is the environment's own (the device's reference),
// apart from the root element's.
class IGUIEnvironment : public IReferenceCounted
{
public:
  ~IGUIEnvironment() override = default;

  virtual void drawAll() = 0;
  // False when the element has the focus already or a party refuses.
  virtual bool setFocus(IGUIElement* element) = 0;
  virtual IGUIElement* getFocus() const = 0;
  virtual bool removeFocus(IGUIElement* element) = 0;
  virtual bool hasFocus(IGUIElement* element) const = 0;
  virtual video::IVideoDriver* getVideoDriver() const = 0;
  // Answers a reference to a smart pointer: copying it into another intrusive_ptr takes a
  // reference on the file system, while binding it to a C++ reference takes none.
  virtual const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() = 0;
  virtual IOSOperator* getOSOperator() const = 0;
  // Removes every element; skin, fonts, sprite banks and factories stay.
  virtual void clear() = 0;
  // Offered every event the user receiver did not consume; true when a GUI
  // element consumed it.
  virtual bool postEventFromUser(const SEvent& event) = 0;
  // The application's receiver (not counted; may be null).
  virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;
  virtual IGUISkin* getSkin() const = 0;
  virtual void setSkin(IGUISkin* skin) = 0;
  // The caller owns the new skin's reference.
  virtual IGUISkin* createSkin(E_GUI_SKIN_TYPE type) = 0;
  // Ids need not be unique. The typed add functions that take an id default it to -1, so a search
  // for -1 can match many elements; give an element its own id before looking it up this way.
  virtual IGUIElement* findElementById(s32 id, IGUIElement* start = nullptr) = 0;
  // Compares the element's Name, not its text or type name. None of the add functions takes a
  // name, so an element made by them needs a setName call first.
  virtual IGUIElement* findElementByName(const char* name, IGUIElement* start = nullptr) = 0;
  // A cached or newly loaded bitmap font; null on failure. Not grabbed for
  // the caller.
  virtual IGUIFont* getFont(const char* fileName) = 0;
  // A font is identified by its file together with the size, so the same file at sizes 12 and 20
  // means two separate requests.
  virtual IGUITTFont* getTTFont(const char* fileName, u32 size) = 0;
  virtual IGUITTFont* getTTFont(io::IReadFile* file, u32 size) = 0;
  // Needs the same size as the request, since it concerns one size of the font. Passing a literal
  // nullptr as the first argument does not compile, because the name and file overloads match
  // equally well.
  virtual bool removeTTFont(const char* fileName, u32 size) = 0;
  virtual bool removeTTFont(io::IReadFile* file, u32 size) = 0;
  // Takes no size: it addresses the face as a whole, where removeTTFont addresses one size of it.
  virtual bool removeTTFace(const char* fileName) = 0;
  virtual bool removeTTFace(io::IReadFile* file) = 0;
  virtual IGUIFont* getBuiltInFont() const = 0;
  virtual IGUISpriteBank* getSpriteBank(const char* fileName) = 0;
  virtual IGUISpriteBank* addEmptySpriteBank(const char* name) = 0;
  virtual IGUIElement* getRootGUIElement() = 0;

  // The tool tip comes after the text, so a button with a tip but no caption must pass nullptr for
  // the text explicitly.
  virtual IGUIButton* addButton(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                const wchar_t* text = nullptr, const wchar_t* toolTipText = nullptr) = 0;
  // The second parameter is a bool, and pointers convert to bool silently: addWindow(r, parent)
  // compiles, but makes a modal window with a null parent. Write addWindow(r, false, text, parent)
  // instead. The same trap exists in addStaticText and addEditBox, where a bool stands in third
  // place.
  virtual IGUIWindow* addWindow(const core::rect<s32>& rectangle, bool modal = false, const wchar_t* text = nullptr,
                                IGUIElement* parent = nullptr, s32 id = -1) = 0;
  virtual IGUIElement* addModalScreen(IGUIElement* parent) = 0;
  // Takes no rectangle, so the caller cannot choose the place or size here. Unlike addWindow, it
  // is modal unless told otherwise.
  virtual IGUIWindow* addMessageBox(const wchar_t* caption, const wchar_t* text = nullptr, bool modal = true,
                                    s32 flags = 1, IGUIElement* parent = nullptr, s32 id = -1) = 0;
  virtual IGUIScrollBar* addScrollBar(bool horizontal, const core::rect<s32>& rectangle,
                                      IGUIElement* parent = nullptr, s32 id = -1) = 0;
  // Takes a position but no size, in contrast to the overload below, which takes a whole
  // rectangle.
  virtual IGUIImage* addImage(const boost::intrusive_ptr<video::ITexture>& image, core::position2d<s32> position,
                              bool useAlphaChannel = true, IGUIElement* parent = nullptr, s32 id = -1,
                              const wchar_t* text = nullptr) = 0;
  // No texture is passed here; supply it afterwards with IGUIImage::setImage, which keeps this
  // rectangle.
  virtual IGUIImage* addImage(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                              const wchar_t* text = nullptr) = 0;
  virtual IGUICheckBox* addCheckBox(bool checked, const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                                    s32 id = -1, const wchar_t* text = nullptr) = 0;
  virtual IGUIListBox* addListBox(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                  bool drawBackground = false) = 0;
  // The mesh and its material are not parameters; set them on the returned viewer with setMesh and
  // setMaterial.
  virtual IGUIMeshViewer* addMeshViewer(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                        const wchar_t* text = nullptr) = 0;
  virtual IGUIFileOpenDialog* addFileOpenDialog(const wchar_t* title = nullptr, bool modal = true,
                                                IGUIElement* parent = nullptr, s32 id = -1) = 0;
  virtual IGUIColorSelectDialog* addColorSelectDialog(const wchar_t* title = nullptr, bool modal = true,
                                                      IGUIElement* parent = nullptr, s32 id = -1) = 0;
  // The three flags are not adjacent: border and wordWrap come before the parent, fillBackground
  // after the id. Word wrap is on by default.
  virtual IGUIStaticText* addStaticText(const wchar_t* text, const core::rect<s32>& rectangle, bool border = false,
                                        bool wordWrap = true, IGUIElement* parent = nullptr, s32 id = -1,
                                        bool fillBackground = false) = 0;
  virtual IGUIEditBox* addEditBox(const wchar_t* text, const core::rect<s32>& rectangle, bool border = true,
                                  IGUIElement* parent = nullptr, s32 id = -1) = 0;
  // Has no border flag, so its parameter list differs from addEditBox: the parent is the third
  // argument here and the fourth there.
  virtual IGUISpinBox* addSpinBox(const wchar_t* text, const core::rect<s32>& rectangle,
                                  IGUIElement* parent = nullptr, s32 id = -1) = 0;
  // Null rectangle: the whole screen.
  virtual IGUIInOutFader* addInOutFader(const core::rect<s32>* rectangle = nullptr, IGUIElement* parent = nullptr,
                                        s32 id = -1) = 0;
  // The id comes last, behind the two flags, so a call that sets an id must spell out both of
  // them.
  virtual IGUITabControl* addTabControl(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                                        bool fillBackground = false, bool border = true, s32 id = -1) = 0;
  virtual IGUITab* addTab(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1) = 0;
  virtual IGUIContextMenu* addContextMenu(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                                          s32 id = -1) = 0;
  virtual IGUIContextMenu* addMenu(IGUIElement* parent = nullptr, s32 id = -1) = 0;
  virtual IGUIToolBar* addToolBar(IGUIElement* parent = nullptr, s32 id = -1) = 0;
  virtual IGUIComboBox* addComboBox(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                                    s32 id = -1) = 0;
  virtual IGUITable* addTable(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                              bool drawBackground = false) = 0;

  virtual IGUIElementFactory* getDefaultElementFactory() const = 0;
  // Grabs the factory; null is ignored.
  virtual void registerElementFactory(IGUIElementFactory* factory) = 0;
  // Bounds the index of getElementFactory. The interface can add factories but has no call to
  // unregister one.
  virtual u32 getElementFactoryCount() const = 0;
  virtual IGUIElementFactory* getElementFactory(u32 index) const = 0;
  // The first element a registered factory makes of that type name, or null.
  virtual IGUIElement* addElementByType(const char* typeName, IGUIElement* parent = nullptr) = 0;

  // Overloaded on a file name and on an open file, as loadGUI is, so a literal nullptr as the
  // first argument is ambiguous.
  virtual bool saveGUI(const char* fileName, IGUIElement* start = nullptr) = 0;
  virtual bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) = 0;
  virtual bool loadGUI(const char* fileName, IGUIElement* parent = nullptr) = 0;
  virtual bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) = 0;
  // Declared here directly, because the environment does not derive from
  // io::IAttributeExchangingObject as elements and skins do. It therefore cannot be passed where
  // that base is expected.
  virtual void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const = 0;
  virtual void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) = 0;
  // Works on a writer the caller already holds, so an element can be written into a larger XML
  // document; readGUIElement is its counterpart for reading.
  virtual void writeGUIElement(io::IXMLWriter* writer, IGUIElement* node) = 0;
  virtual void readGUIElement(io::IXMLReader* reader, IGUIElement* parent) = 0;
};

} // namespace zorvex::gui
