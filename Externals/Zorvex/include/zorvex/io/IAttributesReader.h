#pragma once
// Fills an attribute container from some source. Created on the stack
// around one call; not reference counted.

namespace zorvex::io {

class IAttributes;

class IAttributesReader
{
public:
  virtual ~IAttributesReader() = default;
  virtual bool read(IAttributes* attributes) = 0;
};

} // namespace zorvex::io
