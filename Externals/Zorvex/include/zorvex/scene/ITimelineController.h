#pragma once
// Timelines of animators: a time controller turns the scene's absolute time
// into an animation's own time; a timeline controller adds named clips,
// looping, a speed factor and a playable range.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene {

class ITimeController : public virtual IReferenceCounted
{
public:
  // Advances to the given scene time (absolute, not a step); returns the
  // current time in ms. Does nothing here.
  virtual s32 update(s32 timeMs)
  {
    (void)timeMs;
    return CurrentTimeMs;
  }
  ~ITimeController() override = default;

  // Moves the current time without playing the time in between.
  virtual void jumpTo(s32 timeMs) { CurrentTimeMs = timeMs; }
  s32 getCurrentTime() const { return CurrentTimeMs; }

protected:
  s32 CurrentTimeMs = 0;
};

class ITimelineController : public ITimeController
{
public:
  // Called whenever the time passes an edge of the playing range.
  using EndCallback = void (*)(ITimelineController* controller, void* data);

  void setEndCallback(EndCallback callback, void* data)
  {
    EndCallbackFunction = callback;
    EndCallbackData = data;
  }
  EndCallback getEndCallback() const { return EndCallbackFunction; }
  void* getEndCallbackData() const { return EndCallbackData; }

  // Selects a clip and its time range.
  virtual void setCurrentClip(s32 index) = 0;
  // Selects a clip by name; returns its index, -1 (and no change) when none.
  virtual s32 setCurrentClip(const char* name) = 0;
  // Clip index by case-insensitive name, -1 when none.
  virtual s32 getClipIndex(const char* name) = 0;
  virtual s32 getClipCount() = 0;
  virtual s32 getClipStart(s32 index) = 0;
  virtual s32 getClipEnd(s32 index) = 0;
  virtual s32 getClipLength(s32 index) = 0;
  virtual s32 getCurrentClipStart() = 0;
  virtual s32 getCurrentClipEnd() = 0;
  virtual s32 getCurrentClipLength() = 0;
  virtual s32 getCurrentClipIndex() = 0;
  virtual const char* getClipName(s32 index) = 0;
  virtual void setLoop(bool loop) = 0;
  virtual bool getLoop() { return false; }
  virtual void setScale(f32 scale) { (void)scale; }
  virtual f32 getScale() { return 1.f; }
  virtual void setRange(s32 start, s32 end, bool jump) = 0;

protected:
  EndCallback EndCallbackFunction = nullptr;
  void* EndCallbackData = nullptr;
};

} // namespace zorvex::scene
