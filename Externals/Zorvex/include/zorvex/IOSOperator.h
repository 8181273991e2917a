#pragma once
// Operating-system services: the version text, the clipboard (code page
// 1252 text) and the kernel's clock rate.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/stringc.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {

class IOSOperator : public virtual IReferenceCounted
{
public:
  ~IOSOperator() override = default;

  virtual const core::stringw& getOSVersionText() const = 0;
  // Null or empty text leaves the clipboard unchanged.
  virtual void copyTextToClipboard(const c8* text) const = 0;
  // Null when the clipboard holds no text; valid until the next call.
  virtual const c8* getClipboardText() const = 0;
  // The kernel's clock tick frequency in hertz; false when unknown.
  virtual bool getClockRate(u32* rate) const = 0;
  virtual bool getMemoryInfo(u32* total, u32* available) const = 0;
};

} // namespace zorvex
