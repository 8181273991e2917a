#pragma once
// The kinds of GUI elements and the type names they are created and stored
// by.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::gui {

enum E_GUI_ELEMENT_TYPE : s32
{
  EGUIET_BUTTON = 0,
  EGUIET_CHECK_BOX,
  EGUIET_COMBO_BOX,
  EGUIET_CONTEXT_MENU,
  EGUIET_MENU,
  EGUIET_EDIT_BOX,
  EGUIET_FILE_OPEN_DIALOG,
  EGUIET_COLOR_SELECT_DIALOG,
  EGUIET_IN_OUT_FADER,
  EGUIET_IMAGE,
  EGUIET_LIST_BOX,
  EGUIET_MESH_VIEWER,
  EGUIET_MESSAGE_BOX,
  EGUIET_MODAL_SCREEN,
  EGUIET_SCROLL_BAR,
  EGUIET_SPIN_BOX,
  EGUIET_STATIC_TEXT,
  EGUIET_TAB,
  EGUIET_TAB_CONTROL,
  EGUIET_TABLE,
  EGUIET_TOOL_BAR,
  EGUIET_WINDOW,
  // The number of creatable kinds; no element has it.
  EGUIET_COUNT,
  // The generic kind (the environment's root element).
  EGUIET_ELEMENT
};

// The type names of the creatable kinds in value order, null-terminated.
extern const char* const GUIElementTypeNames[EGUIET_COUNT + 1];

// The name of a creatable kind; null for any other value.
const char* getGUIElementTypeName(s32 type);
// The kind of an exact, case-sensitive type name; EGUIET_ELEMENT when none
// matches (or for null).
E_GUI_ELEMENT_TYPE getGUIElementTypeFromName(const char* name);

} // namespace zorvex::gui
