#pragma once
// The GUI environment, which is also the root element of the element tree.
#include <vector>

#include "zorvex/core/stringc.h"
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/gui/IGUIEnvironment.h"

namespace zorvex::gui {

class CGUITTFace;

// The environment's own count (IGUIEnvironment) and the root element's
// (IGUIElement) are two separate bases on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winaccessible-base"
class CGUIEnvironment : public IGUIEnvironment, public IGUIElement
{
public:
  // The root covers the driver's render target. Any argument may be null.
  CGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, video::IVideoDriver* driver,
                  IOSOperator* osOperator);
  ~CGUIEnvironment() override;

  void drawAll() override;
  bool setFocus(IGUIElement* element) override;
  IGUIElement* getFocus() const override { return Focus; }
  bool removeFocus(IGUIElement* element) override;
  bool hasFocus(IGUIElement* element) const override { return element == Focus; }
  video::IVideoDriver* getVideoDriver() const override { return Driver; }
  const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() override { return FileSystem; }
  IOSOperator* getOSOperator() const override { return Operator; }
  void clear() override;
  bool postEventFromUser(const SEvent& event) override;
  void setUserEventReceiver(IEventReceiver* receiver) override { UserReceiver = receiver; }
  IGUISkin* getSkin() const override { return CurrentSkin; }
  void setSkin(IGUISkin* skin) override;
  IGUISkin* createSkin(E_GUI_SKIN_TYPE type) override;
  IGUIElement* findElementById(s32 id, IGUIElement* start = nullptr) override;
  IGUIElement* findElementByName(const char* name, IGUIElement* start = nullptr) override;
  IGUIFont* getFont(const char* fileName) override;
  IGUITTFont* getTTFont(const char* fileName, u32 size) override;
  IGUITTFont* getTTFont(io::IReadFile* file, u32 size) override;
  bool removeTTFont(const char* fileName, u32 size) override;
  bool removeTTFont(io::IReadFile* file, u32 size) override;
  bool removeTTFace(const char* fileName) override;
  bool removeTTFace(io::IReadFile* file) override;
  IGUIFont* getBuiltInFont() const override;
  IGUISpriteBank* getSpriteBank(const char* fileName) override;
  IGUISpriteBank* addEmptySpriteBank(const char* name) override;
  IGUIElement* getRootGUIElement() override { return this; }

  IGUIButton* addButton(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                        const wchar_t* text = nullptr, const wchar_t* toolTipText = nullptr) override;
  IGUIWindow* addWindow(const core::rect<s32>& rectangle, bool modal = false, const wchar_t* text = nullptr,
                        IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIElement* addModalScreen(IGUIElement* parent) override;
  IGUIWindow* addMessageBox(const wchar_t* caption, const wchar_t* text = nullptr, bool modal = true, s32 flags = 1,
                            IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIScrollBar* addScrollBar(bool horizontal, const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                              s32 id = -1) override;
  IGUIImage* addImage(const boost::intrusive_ptr<video::ITexture>& image, core::position2d<s32> position,
                      bool useAlphaChannel = true, IGUIElement* parent = nullptr, s32 id = -1,
                      const wchar_t* text = nullptr) override;
  IGUIImage* addImage(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                      const wchar_t* text = nullptr) override;
  IGUICheckBox* addCheckBox(bool checked, const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                            s32 id = -1, const wchar_t* text = nullptr) override;
  IGUIListBox* addListBox(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                          bool drawBackground = false) override;
  IGUIMeshViewer* addMeshViewer(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                const wchar_t* text = nullptr) override;
  IGUIFileOpenDialog* addFileOpenDialog(const wchar_t* title = nullptr, bool modal = true,
                                        IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIColorSelectDialog* addColorSelectDialog(const wchar_t* title = nullptr, bool modal = true,
                                              IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIStaticText* addStaticText(const wchar_t* text, const core::rect<s32>& rectangle, bool border = false,
                                bool wordWrap = true, IGUIElement* parent = nullptr, s32 id = -1,
                                bool fillBackground = false) override;
  IGUIEditBox* addEditBox(const wchar_t* text, const core::rect<s32>& rectangle, bool border = true,
                          IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUISpinBox* addSpinBox(const wchar_t* text, const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                          s32 id = -1) override;
  IGUIInOutFader* addInOutFader(const core::rect<s32>* rectangle = nullptr, IGUIElement* parent = nullptr,
                                s32 id = -1) override;
  IGUITabControl* addTabControl(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                                bool fillBackground = false, bool border = true, s32 id = -1) override;
  IGUITab* addTab(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIContextMenu* addContextMenu(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr,
                                  s32 id = -1) override;
  IGUIContextMenu* addMenu(IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIToolBar* addToolBar(IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUIComboBox* addComboBox(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1) override;
  IGUITable* addTable(const core::rect<s32>& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                      bool drawBackground = false) override;

  IGUIElementFactory* getDefaultElementFactory() const override { return getElementFactory(0); }
  void registerElementFactory(IGUIElementFactory* factory) override;
  u32 getElementFactoryCount() const override { return static_cast<u32>(ElementFactories.size()); }
  IGUIElementFactory* getElementFactory(u32 index) const override;
  IGUIElement* addElementByType(const char* typeName, IGUIElement* parent = nullptr) override;

  bool saveGUI(const char* fileName, IGUIElement* start = nullptr) override;
  bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) override;
  bool loadGUI(const char* fileName, IGUIElement* parent = nullptr) override;
  bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  void writeGUIElement(io::IXMLWriter* writer, IGUIElement* node) override;
  void readGUIElement(io::IXMLReader* reader, IGUIElement* parent) override;

  // The root element's receiver: GUI events reaching the root go to the
  // user receiver.
  bool onEvent(const SEvent& event) override;
  // Shows the hovered element's tool tip when due, then the children's.
  void OnPostRender(u32 time) override;

  void updateHoveredElement(core::position2d<s32> mousePos);
  // Runs the Tab search from the focused element; null when there is none.
  IGUIElement* getNextElement(bool reverse, bool group);
  using IGUIElement::getNextElement;
  void loadBuiltInFont();

  // The element under the mouse (the root included), or null.
  IGUIElement* getHovered() const { return Hovered; }

  struct SToolTip
  {
    u32 lastTime = 0;
    u32 launchTime = 1000;
    // The tool tip being shown (counted), or null.
    IGUIElement* element = nullptr;
  };
  const SToolTip& getToolTip() const { return ToolTip; }

  struct SFont
  {
    core::stringc name;
    IGUIFont* font;
  };
  // TrueType fonts by name and pixel size, and their faces by lower-cased
  // file name; each entry holds a reference.
  struct STTFont
  {
    core::stringc name;
    u32 size;
    IGUITTFont* font;
  };
  struct SFace
  {
    core::stringc name;
    CGUITTFace* face;
  };
  struct SSpriteBank
  {
    core::stringc name;
    IGUISpriteBank* bank;
  };
  const std::vector<STTFont>& getTTFonts() const { return TTFonts; }
  const std::vector<SFace>& getTTFaces() const { return Faces; }

private:
  // Delivers an event to an element that stays alive for the whole call,
  // even when it leaves the tree meanwhile.
  static bool deliver(IGUIElement* element, const SEvent& event);
  static bool sendGUIEvent(IGUIElement* target, IGUIElement* other, E_GUI_EVENT_TYPE type);
  // Tab navigation; true when it consumed the key.
  bool navigateTab(const SEvent& event);
  // The tool tip for the hovered element's text in the rectangle, or null.
  IGUIElement* createToolTip(const wchar_t* text, const core::rect<s32>& rectangle);
  // The TrueType operations of both forms: the face's cache key, the name
  // to open (null: the file) and the font's cache key.
  IGUITTFont* getTTFont(const core::stringc& faceKey, const char* fileName, io::IReadFile* file,
                        const core::stringc& fontKey, u32 size);
  bool removeTTFont(const core::stringc& faceKey, const core::stringc& fontKey, u32 size, const char* fileName,
                    io::IReadFile* file);
  bool removeTTFace(const core::stringc& faceKey, const core::stringc& userName);

  SToolTip ToolTip;
  std::vector<IGUIElementFactory*> ElementFactories;
  std::vector<SFont> Fonts;
  std::vector<SSpriteBank> SpriteBanks;
  std::vector<STTFont> TTFonts;
  std::vector<SFace> Faces;
  video::IVideoDriver* Driver;
  IGUIElement* Hovered = nullptr;
  IGUIElement* Focus = nullptr;
  core::position2d<s32> LastHoveredMousePos;
  IGUISkin* CurrentSkin = nullptr;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
  IEventReceiver* UserReceiver = nullptr;
  IOSOperator* Operator;
  // Levels of "element" nesting being read; deeper ones are skipped as
  // unknown elements.
  s32 ReadDepth = 0;

public:
  static constexpr s32 MaxReadDepth = 1024;
};
#pragma GCC diagnostic pop

// Lower-cased copy: 'A'..'Z' become 'a'..'z', every other byte stays; null
// is the empty name.
core::stringc makeLowerCaseKey(const char* name);

} // namespace zorvex::gui
