// The element type names and the alignment names.
#include <cstring>

#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

// Converts element types to names and back by using the type's value as the table index, so the
// entries must keep the order of the enum.
const char* const GUIElementTypeNames[EGUIET_COUNT + 1] = {
    "button",     "checkBox",   "comboBox",    "contextMenu", "menu",       "editBox",
    "fileOpenDialog", "colorSelectDialog", "inOutFader", "image", "listBox", "meshViewer",
    "messageBox", "modalScreen", "scrollBar",  "spinBox",     "staticText", "tab",
    "tabControl", "table",      "toolBar",     "window",      nullptr};

// The serialised alignments are indices into this list, which ends with a null entry.
const char* const GUIAlignmentNames[5] = {"upperLeft", "lowerRight", "center", "scale", nullptr};

const char* getGUIElementTypeName(s32 type)
{
  if (type < 0 || type >= EGUIET_COUNT)
    return nullptr;
  return GUIElementTypeNames[type];
}

// The comparison is case-sensitive; null and unknown names both give EGUIET_ELEMENT.
E_GUI_ELEMENT_TYPE getGUIElementTypeFromName(const char* name)
{
  if (!name)
    return EGUIET_ELEMENT;
  for (s32 i = 0; i < EGUIET_COUNT; ++i)
    if (std::strcmp(GUIElementTypeNames[i], name) == 0)
      return static_cast<E_GUI_ELEMENT_TYPE>(i);
  return EGUIET_ELEMENT;
}

} // namespace zorvex::gui
