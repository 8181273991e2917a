/*
 * Lays out, touch-tests, animates and draws the building blocks of the race display. Touch events
 * go through a hit test in window pixels and update one owned finger id, and each touch handler
 * reports its result in its own way: a completed tap, a held state or a drag distance. Fades and
 * text timers advance in their updates, and the draw calls read the resulting alpha. The tick
 * strip writes its vertices into a geometry object whenever it is moved or scrolled, so drawing it
 * only submits what is already there.
 */
#include "ui/hud/HudElements.h"

#include <cmath>

#include "application/Application.h"
#include "Network/MpManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using zorvex::video::SColor;

namespace {

constexpr const char* kMediumFont = "Sprites/menu_font_medium.bsprite";
const SColor kWhite(255, 255, 255, 255);

// Gives null when the sprite manager is absent or the named sprite is not a font; the draw methods
// test for that and skip the text.
SpriteFont* FindFont(const char* name) {
    SpriteManager* sprites = SpriteManager::Peek();
    return sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(name)) : nullptr;
}

// Loads first and then looks the sheet up by name, so the result is whatever the manager holds
// under that name, or null without a manager.
Sprite* LoadSheet(const char* sheet, const char* image) {
    SpriteManager* sprites = SpriteManager::Peek();
    if (!sprites) return nullptr;
    sprites->LoadSprite(sheet, image, false);
    return sprites->FindSprite(sheet);
}

} // namespace

// ---- HudElement -----------------------------------------------------------------------

HudElement::HudElement() {
    // Without a driver or renderer manager the material stays null, and Draw then leaves the
    // driver's current material in place.
    if (video::IVideoDriver* driver = uihost::VideoDriver())
        if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
            m_material = renderers->createMaterialInstance(1);
    m_font = FindFont(kMediumFont);
}

HudElement::HudElement(int textId) : HudElement() { SetTextId(textId); }

HudElement::HudElement(const char* text) : HudElement() { SetText(text); }

HudElement::~HudElement() = default;

void HudElement::SetTextId(int textId) {
    TextManager* texts = GetTextManager();
    SetText(texts ? texts->GetString(textId) : "");
}

// Moves the rectangle and keeps its size: (10, 20, 110, 70) moved to (0, 0) becomes (0, 0, 100,
// 50).
void HudElement::SetPosition(int x, int y) {
    const int w = m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X;
    const int h = m_rect.LowerRightCorner.Y - m_rect.UpperLeftCorner.Y;
    m_rect = core::rect<std::int32_t>(x, y, x + w, y + h);
}

// The upper left corner is the fixed point, so a later SetPosition carries the new size along.
void HudElement::SetSize(int w, int h) {
    m_rect.LowerRightCorner.X = m_rect.UpperLeftCorner.X + w;
    m_rect.LowerRightCorner.Y = m_rect.UpperLeftCorner.Y + h;
}

void HudElement::SetRect(const core::rect<std::int32_t>& rectangle) { m_rect = rectangle; }

// Switching either way drops the finger being held, so an element that is disabled while pressed
// does not come back still pressed.
void HudElement::SetTouchEnabled(bool on) {
    m_touchEnabled = on ? 1 : 0;
    ResetTouch();
}

void HudElement::ResetTouch() { Release(); }

// An id of -1 means that no finger owns the element; the touch handlers treat it as free to be
// captured.
void HudElement::Release() {
    m_pressed = 0;
    m_touchPos = core::position2d<std::int32_t>(0, 0);
    m_touchId = -1;
}

void HudElement::SetCornerColors(SColor colour) {
    for (SColor& corner : m_cornerColors) corner = colour;
}

// Only the finger id counts here; the position is tested by the handlers themselves.
bool HudElement::AcceptsTouch(int, int, int, int id) const { return m_touchId == -1 || m_touchId == id; }

bool HudElement::Contains(int x, int y) const {
    // The rectangle is laid out in layout units and a sprite element is
    // painted at its corner scaled to the window (Sprite::PaintFrame), while
    // a touch arrives in window pixels: the point is tested against the
    // rectangle as it stands on the screen.
    const float sx = uihost::ScaleX(), sy = uihost::ScaleY();
    const auto px = static_cast<float>(x), py = static_cast<float>(y);
    // All four edges count as inside. With a horizontal scale of 1.5, a rectangle from 100 to 200
    // answers to pixels 150 to 300.
    return px >= static_cast<float>(m_rect.UpperLeftCorner.X) * sx &&
           px <= static_cast<float>(m_rect.LowerRightCorner.X) * sx &&
           py >= static_cast<float>(m_rect.UpperLeftCorner.Y) * sy &&
           py <= static_cast<float>(m_rect.LowerRightCorner.Y) * sy;
}

// Returns true for one event only: the owning finger lifting inside the rectangle. A finger that
// slides out gives up the element, so lifting it outside is no tap, while one that slides in from
// outside can still capture the element and complete a tap.
bool HudElement::OnTouchTap(int type, int x, int y, int id) {
    if (!m_touchEnabled) return false;
    const bool inside = Contains(x, y);
    if (type == 2 && inside && id == m_touchId) {
        Release();
        return true;
    }
    if (inside && (id == m_touchId || m_touchId == -1)) {
        // The position is stored at capture and not on later moves, so it stays the point where
        // the touch began.
        if (m_touchId == -1) m_touchPos = core::position2d<std::int32_t>(x, y);
        m_touchId = id;
        m_pressed = type != 2 ? 1 : 0;
    } else if (id == m_touchId && m_touchId != -1) {
        Release();
    }
    return false;
}

// Returns whether the element is held after the event, not whether this event belonged to it: an
// event from another finger leaves the owner alone and still returns true while the owner is
// holding.
bool HudElement::OnTouchHold(int type, int x, int y, int id) {
    if (!m_touchEnabled) return false;
    const bool inside = Contains(x, y);
    if ((type == 0 || type == 1) && inside && (id == m_touchId || m_touchId == -1)) {
        m_pressed = 1;
        // A move by the finger already holding leaves the stored position as it was; a press, or a
        // move that captures the element, sets it.
        if (type == 0 || m_touchId == -1) {
            m_touchPos = core::position2d<std::int32_t>(x, y);
            m_touchId = id;
        }
    } else if (m_pressed && ((type == 1 && !inside) || type == 2) && id == m_touchId) {
        Release();
    }
    return m_pressed != 0;
}

// Returns the horizontal travel since the previous event of the drag, in window pixels. A press at
// 100 followed by moves to 112 and 109 returns 0, 12 and -3.
int HudElement::OnTouchDrag(int type, int x, int y, int id) {
    if (!m_touchEnabled) return 0;
    const bool inside = Contains(x, y);
    if (type == 1 && inside && (id == m_touchId || m_touchId == -1)) {
        // A finger that enters by sliding has no earlier position to measure from, so its first
        // move counts as no travel.
        const int dx = m_touchId == -1 ? 0 : x - m_touchPos.X;
        m_touchPos = core::position2d<std::int32_t>(x, y);
        m_touchId = id;
        m_pressed = 1;
        return dx;
    }
    // A press inside takes the element over even if another finger was holding it.
    if (type == 0 && inside) {
        m_pressed = 1;
        m_touchPos = core::position2d<std::int32_t>(x, y);
        m_touchId = id;
        return 0;
    }
    if ((!inside || type == 2) && id == m_touchId && m_touchId != -1) {
        m_touchId = -1;
        m_pressed = 0;
    }
    m_touchPos = core::position2d<std::int32_t>(0, 0);
    return 0;
}

void HudElement::Draw() {
    if (!m_visible) return;
    // The first corner's alpha decides for the whole background; at 0 no rectangle is drawn, but
    // the text still is.
    if (m_cornerColors[0].getAlpha() != 0) {
        if (video::IVideoDriver* driver = uihost::VideoDriver()) {
            const float s = uihost::UiScale();
            const core::rect<s32> scaled(
                static_cast<s32>(m_rect.UpperLeftCorner.X * s), static_cast<s32>(m_rect.UpperLeftCorner.Y * s),
                static_cast<s32>(m_rect.LowerRightCorner.X * s), static_cast<s32>(m_rect.LowerRightCorner.Y * s));
            // The material is set only when it differs from the current one, which avoids a
            // needless state change.
            if (m_material && driver->getCurrentMaterial() != m_material.get())
                driver->setMaterial(m_material, m_material->getTechnique());
            driver->draw2DRectangle(scaled, scaled, m_cornerColors, nullptr);
        }
    }
    if (m_font && !m_text.empty()) {
        const int x = m_rect.UpperLeftCorner.X + (m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X) / 2;
        const int y = m_rect.UpperLeftCorner.Y + (m_rect.LowerRightCorner.Y - m_rect.UpperLeftCorner.Y) / 2;
        // The colour is set on the font itself, so it is put back for the next user of the same
        // font.
        const SColor saved = m_font->GetColor();
        m_font->SetColor(m_textColor);
        m_font->DrawString(m_text.c_str(), x, y, 17, 255, 0, 65536, nullptr);
        m_font->SetColor(saved);
    }
}

// ---- fades ------------------------------------------------------------------------------

void HudFade::Blink(int periodMs) {
    // The rate counts full 0 to 255 swings per second, so the period covers one swing and not a
    // whole on-off cycle: 500 ms gives a rate of 2 and one second from dark to dark. A period of
    // zero or less falls back to 6 swings per second.
    rate = periodMs > 0 ? 1000.0f / static_cast<float>(periodMs) : 6.0f;
    fading = 1;
    alpha = 0.0f;
    target = 255;
    blinking = 1;
}

// Moves alpha towards the target at a constant speed: at rate 2 a 16 ms step adds 2 * 255 * 0.016,
// about 8.2. When no fade is running, alpha jumps straight to the target.
void HudFade::Update(int dtMs) {
    const float goal = target;
    if (fading && alpha != goal) {
        const float s = goal > alpha ? 1.0f : -1.0f;
        float a = alpha + s * rate * 255.0f * static_cast<float>(dtMs) / 1000.0f;
        // A long frame may step past the goal; without the clamp alpha could leave the 0 to 255
        // range and swing around the goal.
        if ((s > 0 && a > goal) || (s < 0 && a < goal)) a = goal;
        if (std::fabs(a - goal) < 1.0f) a = goal;
        alpha = a;
        // The target turns round only once it is reached exactly, which the two snaps above make
        // certain, so blinking goes on until something else changes the fade.
        if (alpha == goal && blinking) target = target == 255 ? 0 : 255;
    } else if (alpha != goal) {
        alpha = goal;
    }
}

// ---- HudSprite --------------------------------------------------------------------------

void HudSprite::SetPosition(int x, int y) {
    // The touch rectangle and the painted position are separate values; both are set so that the
    // sprite is touched where it is seen.
    HudElement::SetPosition(x, y);
    SetDrawPosition(x, y);
}

void HudSprite::SetRect(const core::rect<std::int32_t>& rectangle) {
    HudElement::SetRect(rectangle);
    SetDrawPosition(rectangle.UpperLeftCorner.X, rectangle.UpperLeftCorner.Y);
}

void HudSprite::SetSprite(const char* sheet, const char* image) { m_sprite = LoadSheet(sheet, image); }

// An index out of range is ignored and the old frame kept. So is any index while no sprite is
// loaded, so SetSprite has to come first.
void HudSprite::SetFrame(int frame) {
    if (m_sprite && frame >= 0 && frame < m_sprite->GetFrameCount()) m_frame = frame;
}

void HudSprite::SetPressedFrame(int frame) {
    if (m_sprite && frame >= 0 && frame < m_sprite->GetFrameCount()) m_pressedFrame = frame;
}

void HudSprite::Draw() {
    if (!m_sprite) return;
    const SColor saved = m_sprite->GetColor();
    // A first corner with zero alpha means no tint, and the sprite keeps its own colour.
    if (m_cornerColors[0].getAlpha() != 0) m_sprite->SetColor(m_cornerColors[0]);
    if (m_fade.alpha >= 1.0f && m_visible) {
        const int frame = m_usePressedFrame && m_pressed ? m_pressedFrame : m_frame;
        m_sprite->PaintFrame(frame, m_drawX, m_drawY, static_cast<unsigned>(m_paintFlags), m_paintArg1, m_paintArg2,
                             static_cast<int>(m_fade.alpha));
    }
    m_sprite->SetColor(saved);
}

// ---- HudText ----------------------------------------------------------------------------

void HudText::SetFont(const char* spriteName) { m_font = FindFont(spriteName); }

// The messages stay in the list; only the state changes, and the bottom message turns white again.
void HudText::Hide() {
    SetState(kHidden);
    SetColor(kWhite);
}

// The list works as a stack: the newest message at the back supplies the colour and runs the
// timer, while those below wait.
void HudText::Push(const char* text, float seconds, int kind, SColor colour) {
    m_messages.push_back(Message{text ? text : "", seconds, kind, colour});
}

// Rewrites the bottom message, leaving any pushed on top of it in place. Its half second starts
// again on each call, so a text set every frame stays up and one no longer set runs out shortly
// afterwards.
void HudText::SetText(const char* text) {
    if (m_messages.empty()) {
        Push(text, 0.5f, 0, kWhite);
        return;
    }
    m_messages.front().time = 0.5f;
    m_messages.front().text = text ? text : "";
}

void HudText::SetColor(SColor colour) {
    if (!m_messages.empty()) m_messages.front().color = colour;
}

void HudText::Reset() {
    m_state = kHidden;
    m_stateTime = 0.0f;
    m_color = kWhite;
    m_messages.clear();
}

void HudText::Update(float seconds) {
    MpManager* mp = MpManager::GetInstance();
    // In multiplayer a long frame counts as at most 0.1 s, so a stall does not use up a whole
    // message at once.
    if (mp && mp->IsMultiplayer() && seconds > 0.1f) seconds = 0.1f;
    m_stateTime += seconds;
    if (!m_messages.empty()) {
        // While hidden, one pushed message is dropped per update until only the bottom one is
        // left; three messages take two updates.
        if (m_state == kHidden && m_messages.size() > 1)
            m_messages.pop_back();
        else if (m_state == kShowing || m_state == kFadingIn || m_state == kPop)
            m_messages.back().time -= seconds;
    }
    auto progress = [&](float duration) {
        const float c = m_stateTime / duration;
        return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    };
    switch (m_state) {
    case kFadingIn: {
        const float c = progress(0.5f);
        // The opacity follows the time spent in the state: 0.25 s into the 0.5 s fade gives half,
        // an alpha of 127.
        m_color.setAlpha(static_cast<u32>(255.0f * c));
        if (c >= 1.0f) SetState(kShowing);
        break;
    }
    case kFadingOut: {
        const float c = progress(0.5f);
        m_color.setAlpha(static_cast<u32>(255.0f * (1.0f - c)));
        if (c >= 1.0f) {
            SetColor(kWhite);
            SetState(kHidden);
        }
        break;
    }
    // This state shows the text at full opacity from the first frame and passes to the normal
    // shown state after 0.3 s.
    case kPop:
        m_color.setAlpha(255);
        if (progress(0.3f) >= 1.0f) SetState(kShowing);
        break;
    case kShowing:
        m_color.setAlpha(255);
        if (!m_messages.empty() && m_messages.back().time < 0.0f) {
            if (m_messages.size() > 1) {
                m_messages.pop_back();
                // The bottom message is the one tested. If its own time has run out, the text
                // disappears at once; the fade-out is used only when the expired message was the
                // last one.
                if (m_messages.front().time <= 0.0f) SetState(kHidden);
            } else {
                SetState(kFadingOut);
            }
        }
        break;
    default:
        break;
    }
}

void HudText::Draw() {
    if (!m_font || m_state == kHidden) return;
    const float scaleX = m_font->GetScaleX(), scaleY = m_font->GetScaleY();
    m_font->SetScaleX(uihost::ScaleX());
    m_font->SetScaleY(uihost::ScaleY());
    // The message supplies the colour, while the opacity comes separately from the state's fade in
    // m_color.
    m_font->SetColor(m_messages.empty() ? kWhite : m_messages.back().color);
    m_font->DrawString(GetShownText(), m_position.X, m_position.Y, m_anchor, static_cast<int>(m_color.getAlpha()), 0,
                       65536, nullptr);
    m_font->SetColor(kWhite);
    m_font->SetScaleX(scaleX);
    m_font->SetScaleY(scaleY);
}

// ---- HudGeometry --------------------------------------------------------------------------

HudGeometry::HudGeometry(int count, const std::vector<std::uint16_t>& indexList) : vertexCount(count) {
    // The arrays are filled in plain memory first, so the geometry has valid contents even when
    // there is no driver and the function returns early.
    vertices = static_cast<HudVertex*>(memory::allocate(static_cast<std::size_t>(count) * sizeof(HudVertex)));
    for (int k = 0; k < count; ++k) vertices[k] = HudVertex{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, SColor(0, 0, 0, 0)};
    // The extra entry keeps the request above zero bytes when the index list is empty.
    indices = static_cast<std::uint16_t*>(memory::allocate((indexList.size() + 1) * sizeof(std::uint16_t)));
    for (std::size_t k = 0; k < indexList.size(); ++k) indices[k] = indexList[k];
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    const auto usage = uihost::IsIntelGpu() ? video::EBU_DYNAMIC : video::EBU_CLIENT;
    vertexBuffer = driver->createBuffer(video::EBT_VERTEX, usage, 0, nullptr, true);
    indexBuffer = driver->createBuffer(video::EBT_INDEX, usage, 0, nullptr, true);
    if (vertexBuffer) {
        // The buffer takes over the allocated block, which is why the destructor frees it only
        // when no buffer exists. The pointer is then read back from the buffer, and later vertex
        // writes go through it.
        vertexBuffer->reset(static_cast<u32>(count * sizeof(HudVertex)), vertices, true);
        vertices = static_cast<HudVertex*>(vertexBuffer->getData());
    }
    if (indexBuffer) {
        indexBuffer->reset(static_cast<u32>(indexList.size() * sizeof(std::uint16_t)), indices, true);
        indices = static_cast<std::uint16_t*>(indexBuffer->getData());
    }
    streams = video::CVertexStreams::allocateForMask(0x40002);
    if (streams && vertexBuffer) {
        // The three streams share one interleaved buffer with a stride of 24 bytes: position at 0
        // (12 bytes), texture coordinates at 12 (8 bytes) and colour at 20 (4 bytes). HudVertex
        // must keep this layout.
        streams->setStream(0, video::SVertexStream(vertexBuffer, 0, video::EVAVT_FLOAT, 3, 24), false);
        streams->setStream(1, video::SVertexStream(vertexBuffer, 12, video::EVAVT_FLOAT, 2, 24), false);
        streams->setStream(2, video::SVertexStream(vertexBuffer, 20, video::EVAVT_UBYTE, 4, 24), false);
        streams->setVertexCount(static_cast<u32>(count));
    }
}

HudGeometry::~HudGeometry() {
    if (!vertexBuffer) memory::release(vertices);
    if (!indexBuffer) memory::release(indices);
}

void HudGeometry::Draw(Sprite* sprite, int module, int indexCount, int drawnVertices) {
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver || !streams || !indexBuffer || indexCount <= 0) return;
    BindTexture(sprite, module);
    DrawTriangles(indexCount, drawnVertices);
}

// A null sprite binds an empty texture instead of keeping the one bound before.
void HudGeometry::BindTexture(Sprite* sprite, int module) {
    if (video::IVideoDriver* driver = uihost::VideoDriver())
        driver->set2DMaterial(sprite ? sprite->GetModuleTexture(module) : SpriteTexture(), false);
}

// Draws with whatever texture is bound, so BindTexture must come first; Draw does both in that
// order.
void HudGeometry::DrawTriangles(int indexCount, int drawnVertices) {
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver || !streams || !indexBuffer || indexCount <= 0) return;
    // Here the buffers were created as dynamic and the vertices are changed through a plain
    // pointer, so the buffer has to be told that its contents are new.
    if (uihost::IsIntelGpu()) {
        for (u8 s = 0; s < streams->getStreamCount(); ++s)
            if (streams->getStream(s).Buffer) streams->getStream(s).Buffer->markDirty();
    }
    driver->draw(streams, video::CPrimitiveStream(video::EPT_TRIANGLES, indexBuffer, 0, video::EIT_16BIT,
                                                  static_cast<u32>(indexCount), 0, static_cast<u32>(drawnVertices)));
}

// ---- HudTickStrip ---------------------------------------------------------------------------

namespace {

std::vector<std::uint16_t> TickStripIndices() {
    // The first twelve indices form four triangles over a backdrop of three columns and two rows,
    // vertices 0 to 5. Each tick then has four vertices of its own: tick 2 starts at 6 + 4 * 2 =
    // 14 and uses 14, 16, 17 and 14, 17, 15.
    std::vector<std::uint16_t> list = {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2};
    for (int k = 0; k < HudTickStrip::kTickCount; ++k) {
        const auto v = static_cast<std::uint16_t>(6 + 4 * k);
        for (int d : {0, 2, 3, 0, 3, 1}) list.push_back(static_cast<std::uint16_t>(v + d));
    }
    return list;
}

} // namespace

HudTickStrip::HudTickStrip() : m_uiScale(uihost::UiScale()), m_geometry(kVertexCount, TickStripIndices()) {
    m_sprite = LoadSheet(kHudSheet, kHudSheetImage);
    if (m_sprite) {
        m_offset = static_cast<float>(m_sprite->GetModuleWidth(21)) / 2.0f;
        // The pattern repeats every six ticks, one of one kind and five of the other; with widths
        // of 14 and 10 the period would be 64.
        m_period = 5.0f * static_cast<float>(m_sprite->GetModuleWidth(18)) +
                   static_cast<float>(m_sprite->GetModuleWidth(19));
        float left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
        m_sprite->GetModuleTexCoords(22, left, 0);
        m_sprite->GetModuleTexCoords(23, right, 0);
        HudVertex* v = m_geometry.vertices;
        const float u[6] = {left[0], left[2], right[2], left[0], left[2], right[2]};
        const float t[6] = {left[1], left[1], right[1], left[3], left[3], right[3]};
        for (int k = 0; k < 6; ++k) {
            v[k].u = u[k];
            v[k].v = t[k];
            // The backdrop is opaque in its middle column and transparent at both ends. Its
            // colours and texture coordinates are written once here; Rebuild changes only its
            // positions.
            v[k].colour = SColor(k == 1 || k == 4 ? 255 : 0, 255, 255, 255);
        }
    }
    Rebuild();
}

// Falls off evenly from the centre and reaches 0 at 130 layout units: at a scale of 1, x = 65
// gives 127.5.
float HudTickStrip::Opacity(float x) const {
    const float reach = 130.0f * m_uiScale;
    return std::fabs(x) < reach ? 255.0f * (1.0f - std::fabs(x) / reach) : 0.0f;
}

void HudTickStrip::Rebuild() {
    if (!m_sprite) return;
    HudVertex* v = m_geometry.vertices;
    const float w = static_cast<float>(m_sprite->GetModuleWidth(22));
    const float h = static_cast<float>(m_sprite->GetModuleHeight(22)) / 2.0f;
    const float cx = m_centre.X, cy = m_centre.Y;
    const float bx[6] = {-w, 0, w, -w, 0, w};
    const float by[6] = {-h, -h, -h, h, h, h};
    for (int k = 0; k < 6; ++k) {
        v[k].x = cx + bx[k];
        v[k].y = cy + by[k];
        v[k].z = 0.0f;
    }
    // Writes one tick into its slot with its left edge at x from the centre, and returns its width
    // so that the caller can place the next one.
    auto lay = [&](int slot, int n, float x) {
        const int module = n % 6 == 0 ? (IsPressed() ? 19 : 21) : (IsPressed() ? 18 : 20);
        const float mw = static_cast<float>(m_sprite->GetModuleWidth(module));
        const float half = static_cast<float>(m_sprite->GetModuleHeight(module)) / 2.0f;
        float uv[4] = {0, 0, 0, 0};
        m_sprite->GetModuleTexCoords(module, uv, 0);
        // Each side edge gets its own opacity, so the fade runs smoothly across a tick instead of
        // in steps.
        const auto a0 = static_cast<u32>(Opacity(x)), a1 = static_cast<u32>(Opacity(x + mw));
        HudVertex* q = v + 6 + 4 * slot;
        q[0] = HudVertex{cx + x, cy - half, 0.0f, uv[0], uv[1], SColor(a0, 255, 255, 255)};
        q[1] = HudVertex{cx + x + mw, cy - half, 0.0f, uv[2], uv[1], SColor(a1, 255, 255, 255)};
        q[2] = HudVertex{cx + x, cy + half, 0.0f, uv[0], uv[3], SColor(a0, 255, 255, 255)};
        q[3] = HudVertex{cx + x + mw, cy + half, 0.0f, uv[2], uv[3], SColor(a1, 255, 255, 255)};
        return mw;
    };
    int laid = 0;
    float x = m_offset;
    // Ticks are laid to the right until they would be invisible or the slots run out.
    for (int n = 0; laid < kTickCount && Opacity(x) != 0.0f; ++n) {
        const float width = lay(laid, n, x);
        ++laid;
        x += width;
    }
    x = m_offset;
    // The remaining slots go to the left, starting at 1 because tick 0 sits at the offset itself.
    // All of them are filled, even beyond the visible reach where they are transparent, because
    // Draw submits every tick and an unfilled slot would show old vertices.
    for (int n = 1; laid < kTickCount; ++n) {
        const int module = n % 6 == 0 ? (IsPressed() ? 19 : 21) : (IsPressed() ? 18 : 20);
        // x is a left edge, so going left it moves by the width of the tick about to be laid, not
        // of the one just laid.
        x -= static_cast<float>(m_sprite->GetModuleWidth(module));
        lay(laid, n, x);
        ++laid;
    }
}

void HudTickStrip::SetCentre(const core::vector2d<float>& point) {
    // The centre is kept in scaled units for the vertices, while the touch rectangle below stays
    // in layout units because Contains scales it. At a scale of 2, x = 400 gives a centre of 800
    // and a rectangle from 270 to 530.
    m_centre = core::vector2d<float>(point.X * m_uiScale, point.Y * m_uiScale);
    Rebuild();
    const int h = m_sprite ? static_cast<int>(static_cast<float>(m_sprite->GetModuleHeight(22)) / m_uiScale / 2.0f) : 0;
    SetRect(core::rect<std::int32_t>(static_cast<int>(point.X) - 130, static_cast<int>(point.Y) - h,
                                     static_cast<int>(point.X) + 130, static_cast<int>(point.Y) + h));
}

void HudTickStrip::Scroll(float dx) {
    m_offset += m_uiScale * dx;
    // Whole periods are taken off, which leaves the pattern in the same place and keeps the offset
    // small: with a period of 64, 150 becomes 22 and -150 becomes -22. Without a sprite the period
    // is not set from any widths, and the test also guards the division against zero.
    if (m_period > 0.0f && std::fabs(m_offset) > m_period) {
        const float sign = m_offset > 0.0f ? 1.0f : -1.0f;
        m_offset -= sign * m_period * std::trunc(std::fabs(m_offset) / m_period);
    }
    Rebuild();
}

// Backdrop and ticks go out in one call with the texture of module 22, so all modules the strip
// uses must lie on that same texture.
void HudTickStrip::Draw() { m_geometry.Draw(m_sprite, 22, kIndexCount, kVertexCount); }
