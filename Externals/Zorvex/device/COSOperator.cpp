// The operating-system object over the platform layer.
#include "zorvex/COSOperator.h"

#include "platform/Platform.h"

namespace zorvex {

// Answers the engine's system queries. The version text is widened once at construction and handed
// out by reference, while clipboard and clock calls go to the platform layer.
COSOperator::COSOperator(const c8* osVersion) : OperatingSystem(core::stringc2stringw(osVersion)) {}

const core::stringw& COSOperator::getOSVersionText() const
{
  return OperatingSystem;
}

void COSOperator::copyTextToClipboard(const c8* text) const
{
  if (!text || !*text)
    return;
  platform::SetClipboardTextCp1252(text);
}

const c8* COSOperator::getClipboardText() const
{
  // The text is read into the ClipboardText member, so the returned pointer holds only until a
  // later call changes that member.
  if (!platform::GetClipboardTextCp1252(ClipboardText))
  {
    ClipboardText.clear();
    return nullptr;
  }
  return ClipboardText.c_str();
}

bool COSOperator::getClockRate(u32* rate) const
{
  const long ticks = platform::ClockRate();
  if (ticks <= 0)
    return false;
  if (rate)
    *rate = static_cast<u32>(ticks);
  return true;
}

bool COSOperator::getMemoryInfo(u32*, u32*) const
{
  return false;
}

} // namespace zorvex
