#pragma once
// The engine's event record and event interface.

#include <cstddef>
#include <cstdint>

#include "zorvex/ILogger.h"

namespace zorvex {

namespace gui {
class IGUIElement;
}

enum EEVENT_TYPE : std::int32_t
{
  EET_GUI_EVENT = 0,
  EET_MOUSE_INPUT_EVENT = 1,
  EET_KEY_INPUT_EVENT = 2,
  EET_LOG_TEXT_EVENT = 3,
};

// Kinds of mouse input events.
enum EMOUSE_INPUT_EVENT : std::int32_t
{
  EMIE_LMOUSE_PRESSED_DOWN = 0,
  EMIE_RMOUSE_PRESSED_DOWN = 1,
  EMIE_MMOUSE_PRESSED_DOWN = 2,
  EMIE_LMOUSE_LEFT_UP = 3,
  EMIE_RMOUSE_LEFT_UP = 4,
  EMIE_MMOUSE_LEFT_UP = 5,
  EMIE_MOUSE_MOVED = 6,
  // The wheel turned by MouseInput.Wheel (positive away from the user).
  EMIE_MOUSE_WHEEL = 7,
};

// The GUI event kind the desktop shell posts when the window is about to
// close.
inline constexpr std::int32_t EGET_WINDOW_CLOSING = 4;

// The event type, a reserved word and a payload interpreted by the type.
struct SEvent
{
  // Caller: the element the event is about (as a rule its sender); Element:
  // the other element involved, or null; EventType: gui::E_GUI_EVENT_TYPE.
  struct SGUIEvent
  {
    gui::IGUIElement* Caller;
    gui::IGUIElement* Element;
    std::int32_t EventType;
  };
  struct SMouseInput
  {
    std::int32_t X;
    std::int32_t Y;
    float Wheel;
    // EMOUSE_INPUT_EVENT.
    std::int32_t Event;
  };
  struct SKeyInput
  {
    wchar_t Char;
    std::int32_t Key;
    bool PressedDown;
    bool Shift;
    bool Control;
  };
  // The text is valid during delivery only.
  struct SLogEvent
  {
    const char* Text;
    ELOG_LEVEL Level;
  };
  struct SUserEvent
  {
    std::int32_t UserData1;
    std::int32_t UserData2;
  };

  std::int32_t EventType;
  std::int32_t Reserved;
  union
  {
    SGUIEvent GUIEvent;
    SMouseInput MouseInput;
    SKeyInput KeyInput;
    SLogEvent LogEvent;
    SUserEvent UserEvent;
  };
};

static_assert(offsetof(SEvent, KeyInput) == 8, "the payload follows the two words");
static_assert(offsetof(SEvent::SKeyInput, PressedDown) == 8, "key flags follow the character and key code");

// Not reference counted.
class IEventReceiver
{
public:
  virtual ~IEventReceiver() = default;
  // True when the receiver consumed the event.
  virtual bool onEvent(const SEvent& event) = 0;
};

} // namespace zorvex
