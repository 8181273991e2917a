#pragma once
// Writes an attribute container's current group to some destination.
// Created on the stack around one call; not reference counted.

namespace zorvex::io {

class IAttributes;

class IAttributesWriter
{
public:
  virtual ~IAttributesWriter() = default;
  virtual bool write(IAttributes* attributes) = 0;
};

} // namespace zorvex::io
