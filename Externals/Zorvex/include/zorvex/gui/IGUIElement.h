#pragma once
// The base of every GUI element: its place in the element tree, its screen
// rectangles and their alignment to the parent, clipping and hit tests, the
// tab order, event passing to the parent and the common attributes.
#include <list>

#include "zorvex/IEventReceiver.h"
#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/stringc.h"
#include "zorvex/gui/EGUIElementTypes.h"

namespace zorvex::gui {

class IGUIEnvironment;

// How an edge follows its parent's size.
enum E_GUI_ALIGNMENT : s32
{
  // Keeps its distance to the parent's left (top) edge.
  EGUIA_UPPERLEFT = 0,
  // Keeps its distance to the parent's right (bottom) edge.
  EGUIA_LOWERRIGHT,
  // Moves by half the parent's change.
  EGUIA_CENTER,
  // Stays at the same fraction of the parent's size.
  EGUIA_SCALE
};

// The alignment names, null-terminated (also used by other enumerated
// attributes such as text alignment).
extern const char* const GUIAlignmentNames[5];

enum E_GUI_EVENT_TYPE : s32
{
  GUI_EVENT_FOCUS_LOST = 0,
  GUI_EVENT_FOCUSED,
  GUI_EVENT_HOVERED,
  GUI_EVENT_LEFT,
  GUI_EVENT_CLOSED,
  GUI_EVENT_BUTTON_CLICKED,
  GUI_EVENT_SCROLL_BAR_CHANGED,
  GUI_EVENT_CHECK_BOX_CHANGED,
  GUI_EVENT_LIST_BOX_CHANGED,
  GUI_EVENT_LIST_BOX_SELECTED_AGAIN,
  GUI_EVENT_DIALOG_ACCEPTED,
  GUI_EVENT_DIALOG_CANCELLED,
  GUI_EVENT_MESSAGE_BOX_YES,
  GUI_EVENT_MESSAGE_BOX_NO,
  GUI_EVENT_MESSAGE_BOX_OK,
  GUI_EVENT_MESSAGE_BOX_CANCEL,
  GUI_EVENT_EDIT_BOX_ENTER,
  GUI_EVENT_TAB_CHANGED,
  GUI_EVENT_MENU_ITEM_SELECTED,
  GUI_EVENT_COMBO_BOX_CHANGED,
  GUI_EVENT_SPIN_BOX_CHANGED,
  GUI_EVENT_TABLE_CHANGED,
  GUI_EVENT_TABLE_HEADER_CHANGED,
  GUI_EVENT_TABLE_SELECTED_AGAIN
};

class IGUIElement : public IEventReceiver, public virtual io::IAttributeExchangingObject
{
public:
  // Adds the element to the parent (when given) and computes its first
  // screen rectangles there. The creator holds the first reference.
  IGUIElement(E_GUI_ELEMENT_TYPE type, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
              const core::rect<s32>& rectangle);
  // Releases the children (each loses its parent first).
  ~IGUIElement() override;

  // Passes the event to the parent; false without one.
  bool onEvent(const SEvent& event) override;
  virtual void updateAbsolutePosition();
  // All four edges of the clipping rectangle are inside.
  virtual bool isPointInside(const core::position2d<s32>& point) const;
  // Null, the element itself and its ancestors are refused (a cycle would
  // never end); otherwise the child moves here from any former parent.
  virtual void addChild(IGUIElement* child);
  virtual void removeChild(IGUIElement* child);
  virtual void remove();
  virtual void draw();
  virtual void OnPostRender(u32 timeMs);
  virtual void move(core::position2d<s32> offset);
  virtual bool isVisible() const { return Visible; }
  virtual void setVisible(bool visible) { Visible = visible; }
  virtual bool isSubElement() const { return SubElement; }
  virtual void setSubElement(bool subElement) { SubElement = subElement; }
  virtual bool isEnabled() const { return Enabled; }
  virtual void setEnabled(bool enabled) { Enabled = enabled; }
  virtual void setText(const wchar_t* text) { Text = text; }
  virtual const wchar_t* getText() const { return Text.c_str(); }
  virtual void setToolTipText(const wchar_t* text) { ToolTipText = text; }
  virtual const core::stringw& getToolTipText() const { return ToolTipText; }
  virtual s32 getID() const { return ID; }
  virtual void setID(s32 id) { ID = id; }
  virtual const char* getName() const { return Name.c_str(); }
  virtual void setName(const char* name) { Name = name; }
  // Moves a direct child to the end of the list (drawn last, hit first).
  virtual bool bringToFront(IGUIElement* child);
  virtual const std::list<IGUIElement*>& getChildren() const { return Children; }
  virtual IGUIElement* getElementFromId(s32 id, bool searchChildren = false) const;
  // Null for a kind that has no type name.
  virtual const char* getTypeName() const { return getGUIElementTypeName(Type); }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // The topmost visible element of this subtree whose clipping rectangle
  // holds the point, or null.
  IGUIElement* getElementFromPoint(const core::position2d<s32>& point);
  // The tab-order search over the children; true when an element of
  // exactly the wanted order was found (in closest).
  bool getNextElement(s32 startOrder, bool reverse, bool group, IGUIElement*& first, IGUIElement*& closest,
                      bool includeInvisible = false) const;

  IGUIElement* getParent() const { return Parent; }
  core::rect<s32> getRelativePosition() const { return RelativeRect; }
  core::rect<s32> getAbsolutePosition() const { return AbsoluteRect; }
  core::rect<s32> getAbsoluteClippingRect() const { return AbsoluteClippingRect; }
  void setRelativePosition(const core::rect<s32>& r);
  void setAlignment(E_GUI_ALIGNMENT left, E_GUI_ALIGNMENT right, E_GUI_ALIGNMENT top, E_GUI_ALIGNMENT bottom);
  void setMaxSize(core::dimension2d<s32> size);
  void setMinSize(core::dimension2d<s32> size);
  void setNotClipped(bool noClip) { NoClip = noClip; }
  bool isNotClipped() const { return NoClip; }
  void setTabStop(bool enable) { IsTabStop = enable; }
  bool isTabStop() const { return IsTabStop; }
  // A negative index asks for the next free order of the tab group.
  void setTabOrder(s32 index);
  s32 getTabOrder() const { return TabOrder; }
  void setTabGroup(bool isGroup) { IsTabGroup = isGroup; }
  bool isTabGroup() const { return IsTabGroup; }
  // The nearest tab group among this element and its ancestors, or null.
  IGUIElement* getTabGroup();
  E_GUI_ELEMENT_TYPE getType() const { return Type; }
  IGUIEnvironment* getEnvironment() const { return Environment; }

  // Rectangles read from files keep their coordinates within this many
  // pixels of the origin, so that sums along a nesting of elements as deep
  // as a file may hold stay far from the int limits.
  static constexpr s32 MaxFileCoordinate = 1 << 16;
  static core::rect<s32> clampFileRect(const core::rect<s32>& r);

protected:
  // Stores the fractions of the "scale" edges of r (with a parent only).
  void updateScaleFractions(const core::rect<s32>& r);
  // The element reached by following the parents to the top.
  IGUIElement* getTopmostAncestor();

  std::list<IGUIElement*> Children;
  core::stringc Name;
  IGUIElement* Parent = nullptr;
  core::rect<s32> RelativeRect;
  core::rect<s32> AbsoluteRect;
  core::rect<s32> AbsoluteClippingRect;
  core::rect<s32> DesiredRect;
  core::rect<s32> LastParentRect;
  core::rect<f32> ScaleRect;
  core::dimension2d<s32> MaxSize;
  core::dimension2d<s32> MinSize;
  bool Visible = true;
  bool Enabled = true;
  bool SubElement = false;
  bool NoClip = false;
  bool IgnoreAllClipping = false;
  core::stringw Text;
  core::stringw ToolTipText;
  s32 ID;
  bool IsTabStop = false;
  s32 TabOrder = -1;
  bool IsTabGroup = false;
  E_GUI_ALIGNMENT AlignLeft = EGUIA_UPPERLEFT;
  E_GUI_ALIGNMENT AlignRight = EGUIA_UPPERLEFT;
  E_GUI_ALIGNMENT AlignTop = EGUIA_UPPERLEFT;
  E_GUI_ALIGNMENT AlignBottom = EGUIA_UPPERLEFT;
  IGUIEnvironment* Environment;
  E_GUI_ELEMENT_TYPE Type;
};

} // namespace zorvex::gui
