#pragma once
// The operating-system object of the desktop device, over the platform layer.
#include <string>

#include "zorvex/IOSOperator.h"

namespace zorvex {

class COSOperator : public IOSOperator
{
public:
  // The version text is widened character by character; null gives "".
  explicit COSOperator(const c8* osVersion);
  ~COSOperator() override = default;

  const core::stringw& getOSVersionText() const override;
  void copyTextToClipboard(const c8* text) const override;
  const c8* getClipboardText() const override;
  bool getClockRate(u32* rate) const override;
  // No memory figures are available: always false.
  bool getMemoryInfo(u32* total, u32* available) const override;

private:
  core::stringw OperatingSystem;
  // The last text read from the clipboard, owned until the next read.
  mutable std::string ClipboardText;
};

} // namespace zorvex
