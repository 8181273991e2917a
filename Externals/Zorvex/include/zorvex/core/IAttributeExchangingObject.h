#pragma once
// The serialisation interface of engine objects, and the process-wide
// construction and destruction hooks their constructors and destructors call.

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::io {

class IAttributes;
struct SAttributeReadWriteOptions;

class IAttributeExchangingObject : public virtual IReferenceCounted
{
public:
  // Both do nothing by default; classes that persist their state override them.
  virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options) const
  {
    (void)out;
    (void)options;
  }
  virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options)
  {
    (void)in;
    (void)options;
  }
  ~IAttributeExchangingObject() override = default;
};

} // namespace zorvex::io

namespace zorvex::core {

// Called with a new attribute-exchanging object once its bases are set up,
// and from its destructor. Both do nothing.
void emptyConstructionHook(const void* object);
void emptyDestructionHook(const void* object);

} // namespace zorvex::core
