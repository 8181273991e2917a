#pragma once
// The toolkit's own element factory: every creatable kind through the
// environment's creating operations.
#include "zorvex/gui/IGUIElementFactory.h"

namespace zorvex::gui {

class IGUIEnvironment;

class CDefaultGUIElementFactory : public IGUIElementFactory
{
public:
  // The environment owns the factory and is not counted.
  explicit CDefaultGUIElementFactory(IGUIEnvironment* environment);

  IGUIElement* createElement(E_GUI_ELEMENT_TYPE type, IGUIElement* parent = nullptr) override;
  IGUIElement* createElement(const char* typeName, IGUIElement* parent = nullptr) override;
  s32 getCreatableTypeCount() const override { return EGUIET_COUNT; }
  E_GUI_ELEMENT_TYPE getCreatableType(u32 index) const override;
  const char* getCreatableTypeName(u32 index) const override;
  const char* getCreatableTypeName(E_GUI_ELEMENT_TYPE type) const override;

  E_GUI_ELEMENT_TYPE getTypeFromName(const char* name) const { return getGUIElementTypeFromName(name); }

private:
  IGUIEnvironment* Environment;
};

} // namespace zorvex::gui
