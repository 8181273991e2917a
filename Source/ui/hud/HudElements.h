#pragma once
// The building blocks of the in-race HUD: HudElement, a rectangle with four
// corner colours, a centred label and one tracked touch; HudSprite, an
// element painted as a frame of a sprite sheet with a fading and blinking
// alpha; HudText, a line of sprite-font text fed by a small stack of timed
// messages with fade-in, fade-out and pop states; and HudTickStrip, a
// scrolling scale of tick marks over a fading band. Rectangles and positions
// are the HUD's virtual (layout) units, drawn scaled to the window; touches
// come in window pixels; touch types are 0 down, 1 move, 2 up.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/SColor.h"

class Sprite;
class SpriteFont;

// The interface sheet every HUD sprite element paints from.
inline constexpr const char* kHudSheet = "Sprites/interface.bsprite";
inline constexpr const char* kHudSheetImage = "Sprites/interface.NOMIPMAP.NOPVR.tga";

class HudElement {
public:
    HudElement();
    explicit HudElement(int textId);
    explicit HudElement(const char* text);
    virtual ~HudElement();
    HudElement(const HudElement&) = delete;
    HudElement& operator=(const HudElement&) = delete;

    virtual void Draw();
    // Moves the rectangle's upper-left corner, keeping its size.
    virtual void SetPosition(int x, int y);
    virtual void SetSize(int w, int h);
    virtual void SetRect(const zorvex::core::rect<std::int32_t>& rectangle);
    virtual void SetVisible(bool visible) { m_visible = visible; }

    void SetText(const char* text) { m_text = text ? text : ""; }
    void SetTextId(int textId);
    const std::string& GetText() const { return m_text; }
    void SetTouchEnabled(bool on);
    bool IsTouchEnabled() const { return m_touchEnabled != 0; }
    bool IsVisible() const { return m_visible != 0; }
    bool IsPressed() const { return m_pressed != 0; }
    const zorvex::core::rect<std::int32_t>& GetRect() const { return m_rect; }
    zorvex::core::position2d<std::int32_t> GetTouchPosition() const { return m_touchPos; }
    int GetTouchId() const { return m_touchId; }
    void SetCornerColors(zorvex::video::SColor colour);
    zorvex::video::SColor GetCornerColor(int corner) const { return m_cornerColors[corner & 3]; }
    void SetTextColor(zorvex::video::SColor colour) { m_textColor = colour; }
    // Releases the touch: not pressed, no owner, position (0, 0).
    void ResetTouch();

    // Whether no touch owns the element or `id` does.
    bool AcceptsTouch(int type, int x, int y, int id) const;
    // Whether a point in window pixels lies on the rectangle as drawn (the
    // rectangle times the window's scale factors). Edges included; a
    // rectangle turned over contains nothing.
    bool Contains(int x, int y) const;
    // A button: true once when the owning touch is released inside.
    bool OnTouchTap(int type, int x, int y, int id);
    // A pedal: pressed while the owning touch stays inside.
    bool OnTouchHold(int type, int x, int y, int id);
    // A horizontal drag: the x movement of the owning touch.
    int OnTouchDrag(int type, int x, int y, int id);

protected:
    void Release();

    std::uint8_t m_visible = 1;
    std::string m_text;
    std::uint8_t m_touchEnabled = 0;
    zorvex::core::rect<std::int32_t> m_rect{0, 0, 0, 0};
    zorvex::video::SColor m_cornerColors[4] = {zorvex::video::SColor(0, 0, 0, 0), zorvex::video::SColor(0, 0, 0, 0),
                                               zorvex::video::SColor(0, 0, 0, 0), zorvex::video::SColor(0, 0, 0, 0)};
    zorvex::video::SColor m_textColor{0, 0, 0, 0};
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    std::uint8_t m_pressed = 0;
    zorvex::core::position2d<std::int32_t> m_touchPos{0, 0};
    std::int32_t m_touchId = -1;
    SpriteFont* m_font = nullptr;
};

// The fade and blink rule shared by the sprite elements and the rev meter:
// advances `alpha` towards `target` at `rate` full fades a second.
struct HudFade {
    float alpha = 255.0f;
    std::uint8_t fading = 0;
    std::uint8_t target = 255;
    float rate = 6.0f;
    std::uint8_t blinking = 0;

    void SetAlpha(std::uint8_t a) {
        target = a;
        if (!fading) alpha = a;
    }
    void SetFading(bool on) {
        fading = on ? 1 : 0;
        blinking = 0;
    }
    void Blink(int periodMs);
    void Update(int dtMs);
};

class HudSprite : public HudElement {
public:
    HudSprite() = default;
    void Draw() override;
    void SetPosition(int x, int y) override;
    void SetRect(const zorvex::core::rect<std::int32_t>& rectangle) override;

    // Loads the sheet through the sprite manager and takes it.
    void SetSprite(const char* sheet, const char* image);
    Sprite* GetSprite() const { return m_sprite; }
    // Frames outside the sheet are ignored.
    void SetFrame(int frame);
    void SetPressedFrame(int frame);
    int GetFrame() const { return m_frame; }
    int GetPressedFrame() const { return m_pressedFrame; }
    void SetUsePressedFrame(bool on) { m_usePressedFrame = on ? 1 : 0; }
    void SetDrawPosition(int x, int y) {
        m_drawX = x;
        m_drawY = y;
    }
    int GetDrawX() const { return m_drawX; }
    int GetDrawY() const { return m_drawY; }
    void SetAlpha(std::uint8_t alpha) { m_fade.SetAlpha(alpha); }
    float GetAlpha() const { return m_fade.alpha; }
    std::uint8_t GetTargetAlpha() const { return m_fade.target; }
    void SetFading(bool on) { m_fade.SetFading(on); }
    bool IsFading() const { return m_fade.fading != 0; }
    // Fades between 0 and 255, one fade every periodMs (6 a second for 0 or less).
    void Blink(int periodMs) { m_fade.Blink(periodMs); }
    bool IsBlinking() const { return m_fade.blinking != 0; }
    float GetFadeRate() const { return m_fade.rate; }
    // Nothing while hidden.
    void Update(int dtMs) {
        if (m_visible) m_fade.Update(dtMs);
    }

private:
    Sprite* m_sprite = nullptr;
    std::int32_t m_frame = 0;
    std::int32_t m_pressedFrame = 0;
    std::int32_t m_drawX = 0;
    std::int32_t m_drawY = 0;
    std::int32_t m_paintArg1 = 0;
    std::int32_t m_paintArg2 = 0;
    std::uint8_t m_usePressedFrame = 0;
    HudFade m_fade;
    std::int32_t m_paintFlags = 0;
};

class HudText final {
public:
    enum State { kShowing = 0, kHidden = 1, kFadingIn = 2, kFadingOut = 3, kPop = 4 };
    struct Message {
        std::string text;
        float time = 0.0f;
        std::int32_t kind = 0;
        zorvex::video::SColor color{255, 255, 255, 255};
    };

    HudText() = default;
    virtual void SetPosition(const zorvex::core::position2d<std::int32_t>& position) { m_position = position; }
    const zorvex::core::position2d<std::int32_t>& GetPosition() const { return m_position; }

    void SetFont(const char* spriteName);
    SpriteFont* GetFont() const { return m_font; }
    void SetAnchor(int anchor) { m_anchor = anchor; }
    int GetAnchor() const { return m_anchor; }
    void SetState(int state) {
        m_state = state;
        m_stateTime = 0.0f;
    }
    int GetState() const { return m_state; }
    void Show() { SetState(kShowing); }
    void Hide();
    void Pop() { SetState(kPop); }
    void Push(const char* text, float seconds, int kind, zorvex::video::SColor colour);
    void SetText(const char* text);
    void SetColor(zorvex::video::SColor colour);
    void Reset();
    // Removes every message; state and colour stay.
    void Clear() { m_messages.clear(); }
    void Update(float seconds);
    void Draw();

    const std::vector<Message>& GetMessages() const { return m_messages; }
    // The text shown: the last message's, "" without messages.
    const char* GetShownText() const { return m_messages.empty() ? "" : m_messages.back().text.c_str(); }
    std::uint32_t GetAlpha() const { return m_color.getAlpha(); }

private:
    std::int32_t m_state = kShowing;
    float m_stateTime = 0.0f;
    std::vector<Message> m_messages;
    zorvex::core::position2d<std::int32_t> m_position{0, 0};
    zorvex::video::SColor m_color{255, 255, 255, 255};
    SpriteFont* m_font = nullptr;
    std::int32_t m_anchor = 17;
};

// The interleaved vertex of the HUD's own geometry (24 bytes).
struct HudVertex {
    float x, y, z;
    float u, v;
    zorvex::video::SColor colour;
};
static_assert(sizeof(HudVertex) == 24, "a HUD vertex is 24 bytes");

// A driver vertex buffer over `vertexCount` HUD vertices, the three streams
// over it and a 16-bit index buffer, with the arrays the buffers own.
struct HudGeometry {
    HudGeometry(int vertexCount, const std::vector<std::uint16_t>& indices);
    ~HudGeometry();
    HudGeometry(const HudGeometry&) = delete;
    HudGeometry& operator=(const HudGeometry&) = delete;
    // The texture of the sheet's module as the driver's 2D material, then
    // one indexed triangle list.
    void Draw(Sprite* sprite, int module, int indexCount, int vertexCount);
    // The two halves of Draw, for a caller that draws something else between
    // making the texture current and drawing the triangles.
    static void BindTexture(Sprite* sprite, int module);
    void DrawTriangles(int indexCount, int vertexCount);

    HudVertex* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    int vertexCount = 0;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> streams;
    boost::intrusive_ptr<zorvex::video::IBuffer> vertexBuffer;
    boost::intrusive_ptr<zorvex::video::IBuffer> indexBuffer;
};

class HudTickStrip : public HudElement {
public:
    static constexpr int kVertexCount = 154;
    static constexpr int kIndexCount = 234;
    static constexpr int kTickCount = 37;

    HudTickStrip();
    void Draw() override;
    void SetCentre(const zorvex::core::vector2d<float>& point);
    void Scroll(float dx);
    float GetOffset() const { return m_offset; }
    float GetPeriod() const { return m_period; }
    const HudVertex* GetVertices() const { return m_geometry.vertices; }

private:
    float Opacity(float x) const;
    void Rebuild();

    zorvex::core::vector2d<float> m_centre{0.0f, 0.0f};
    float m_uiScale = 1.0f;
    float m_offset = 0.0f;
    float m_period = 0.0f;
    HudGeometry m_geometry;
    Sprite* m_sprite = nullptr;
};
