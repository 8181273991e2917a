// The default element factory.
#include "zorvex/gui/CDefaultGUIElementFactory.h"

#include "zorvex/gui/IGUIEnvironment.h"

namespace zorvex::gui {

CDefaultGUIElementFactory::CDefaultGUIElementFactory(IGUIEnvironment* environment) : Environment(environment) {}

IGUIElement* CDefaultGUIElementFactory::createElement(E_GUI_ELEMENT_TYPE type, IGUIElement* parent)
{
  (void)parent;
  // Every kind is made through the environment's creating operation of its
  // widget, each with the rectangle (0, 0, 100, 100) and id -1; a widget's
  // row joins this switch with the widget.
  switch (type)
  {
  default:
    return nullptr;
  }
}

IGUIElement* CDefaultGUIElementFactory::createElement(const char* typeName, IGUIElement* parent)
{
  return createElement(getTypeFromName(typeName), parent);
}

E_GUI_ELEMENT_TYPE CDefaultGUIElementFactory::getCreatableType(u32 index) const
{
  return index < u32(EGUIET_COUNT) ? static_cast<E_GUI_ELEMENT_TYPE>(index) : EGUIET_ELEMENT;
}

const char* CDefaultGUIElementFactory::getCreatableTypeName(u32 index) const
{
  return getGUIElementTypeName(index < u32(EGUIET_COUNT) ? s32(index) : -1);
}

const char* CDefaultGUIElementFactory::getCreatableTypeName(E_GUI_ELEMENT_TYPE type) const
{
  return getGUIElementTypeName(type);
}

} // namespace zorvex::gui
