// The default element factory.
#include "zorvex/gui/CDefaultGUIElementFactory.h"

#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUICheckBox.h"
#include "zorvex/gui/IGUIColorSelectDialog.h"
#include "zorvex/gui/IGUIComboBox.h"
#include "zorvex/gui/IGUIContextMenu.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIFileOpenDialog.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIImage.h"
#include "zorvex/gui/IGUIInOutFader.h"
#include "zorvex/gui/IGUIListBox.h"
#include "zorvex/gui/IGUIMeshViewer.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/IGUISpinBox.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/gui/IGUITab.h"
#include "zorvex/gui/IGUITabControl.h"
#include "zorvex/gui/IGUITable.h"
#include "zorvex/gui/IGUIToolBar.h"
#include "zorvex/gui/IGUIWindow.h"

namespace zorvex::gui {

// Creates widgets from a type or a type name by forwarding to the adding operations of the GUI
// environment with neutral starting values. Both createElement overloads end in the same switch,
// and the remaining methods list types and names by index. The environment is kept as a plain
// pointer without a grab, so it must stay valid for as long as elements are created.
CDefaultGUIElementFactory::CDefaultGUIElementFactory(IGUIEnvironment* environment) : Environment(environment) {}

// A type without a case, such as EGUIET_ELEMENT, returns null, so callers must check the result
// before using it.
IGUIElement* CDefaultGUIElementFactory::createElement(E_GUI_ELEMENT_TYPE type, IGUIElement* parent)
{
  // Every kind is made through the environment's creating operation of its
  // widget, each with the rectangle (0, 0, 100, 100) and id -1.
  const core::rect<s32> r(0, 0, 100, 100);
  IGUIEnvironment* env = Environment;
  switch (type)
  {
  case EGUIET_BUTTON:
    return env->addButton(r, parent, -1, nullptr, nullptr);
  case EGUIET_CHECK_BOX:
    return env->addCheckBox(false, r, parent, -1, nullptr);
  case EGUIET_COMBO_BOX:
    return env->addComboBox(r, parent, -1);
  case EGUIET_CONTEXT_MENU:
    return env->addContextMenu(r, parent, -1);
  // The menu, tool bar, fader, modal screen, message box and the two dialogs take no rectangle, so
  // r plays no part in how they are made.
  case EGUIET_MENU:
    return env->addMenu(parent, -1);
  case EGUIET_EDIT_BOX:
    return env->addEditBox(nullptr, r, true, parent, -1);
  case EGUIET_FILE_OPEN_DIALOG:
    return env->addFileOpenDialog(nullptr, true, parent, -1);
  case EGUIET_COLOR_SELECT_DIALOG:
    return env->addColorSelectDialog(nullptr, true, parent, -1);
  case EGUIET_IN_OUT_FADER:
    return env->addInOutFader(nullptr, parent, -1);
  case EGUIET_IMAGE:
    return env->addImage(boost::intrusive_ptr<video::ITexture>(), core::position2d<s32>(0, 0), true, parent, -1,
                         nullptr);
  case EGUIET_LIST_BOX:
    return env->addListBox(r, parent, -1, false);
  case EGUIET_MESH_VIEWER:
    return env->addMeshViewer(r, parent, -1, nullptr);
  case EGUIET_MESSAGE_BOX:
    return env->addMessageBox(nullptr, nullptr, false, 0, parent, -1);
  case EGUIET_MODAL_SCREEN:
    return env->addModalScreen(parent);
  case EGUIET_SCROLL_BAR:
    return env->addScrollBar(false, r, parent, -1);
  case EGUIET_SPIN_BOX:
    // The spin box is the only kind started with a text of its own; the edit box and the static
    // text are passed null.
    return env->addSpinBox(L"0.0", r, parent, -1);
  case EGUIET_STATIC_TEXT:
    return env->addStaticText(nullptr, r, false, true, parent, -1, false);
  case EGUIET_TAB:
    return env->addTab(r, parent, -1);
  case EGUIET_TAB_CONTROL:
    return env->addTabControl(r, parent, false, true, -1);
  case EGUIET_TABLE:
    return env->addTable(r, parent, -1, false);
  case EGUIET_TOOL_BAR:
    return env->addToolBar(parent, -1);
  case EGUIET_WINDOW:
    return env->addWindow(r, false, nullptr, parent, -1);
  default:
    return nullptr;
  }
}

IGUIElement* CDefaultGUIElementFactory::createElement(const char* typeName, IGUIElement* parent)
{
  return createElement(getTypeFromName(typeName), parent);
}

// The index is the enum value itself. At EGUIET_COUNT and above the result is EGUIET_ELEMENT,
// which createElement answers with null.
E_GUI_ELEMENT_TYPE CDefaultGUIElementFactory::getCreatableType(u32 index) const
{
  return index < u32(EGUIET_COUNT) ? static_cast<E_GUI_ELEMENT_TYPE>(index) : EGUIET_ELEMENT;
}

const char* CDefaultGUIElementFactory::getCreatableTypeName(u32 index) const
{
  // An index out of range becomes -1 before the name lookup, where getCreatableType would
  // substitute EGUIET_ELEMENT. The range is tested on the unsigned value, so the cast to s32 only
  // sees indices below the count.
  return getGUIElementTypeName(index < u32(EGUIET_COUNT) ? s32(index) : -1);
}

const char* CDefaultGUIElementFactory::getCreatableTypeName(E_GUI_ELEMENT_TYPE type) const
{
  return getGUIElementTypeName(type);
}

} // namespace zorvex::gui
