#pragma once
// Makes GUI elements by kind or type name under a parent.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/gui/EGUIElementTypes.h"

namespace zorvex::gui {

class IGUIElement;

class IGUIElementFactory : public IReferenceCounted
{
public:
  ~IGUIElementFactory() override = default;

  // The new element is owned by its parent (null: the root); the caller gets
  // no reference. Null for a kind the factory does not make.
  virtual IGUIElement* createElement(E_GUI_ELEMENT_TYPE type, IGUIElement* parent = nullptr) = 0;
  virtual IGUIElement* createElement(const char* typeName, IGUIElement* parent = nullptr) = 0;
  virtual s32 getCreatableTypeCount() const = 0;
  virtual E_GUI_ELEMENT_TYPE getCreatableType(u32 index) const = 0;
  virtual const char* getCreatableTypeName(u32 index) const = 0;
  virtual const char* getCreatableTypeName(E_GUI_ELEMENT_TYPE type) const = 0;
};

} // namespace zorvex::gui
