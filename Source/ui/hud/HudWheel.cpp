/*
 * Builds textured geometry on the CPU and draws it with frames of the shared interface sheet.
 * Setters convert HUD units to scaled coordinates and store them. The wheel recomputes its quad in
 * the setters, while the rev meter mostly raises a dirty flag and lets its next Draw rebuild the
 * arc. Texture coordinates of the arc are written once at construction, positions on a rebuild,
 * and colours only when the fade changes, so the three can be updated separately in the same
 * vertex array.
 */
#include "ui/hud/HudWheel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/UiHost.h"

using namespace zorvex;
using zorvex::video::SColor;

namespace {

constexpr float kDegrees = 3.1415927f / 180.0f;

// Null without a sprite manager; callers then keep zero texture coordinates.
Sprite* InterfaceSheet() {
    SpriteManager* sprites = SpriteManager::Peek();
    if (!sprites) return nullptr;
    sprites->LoadSprite(kHudSheet, kHudSheetImage, false);
    return sprites->FindSprite(kHudSheet);
}

std::vector<std::uint16_t> RevMeterIndices() {
    std::vector<std::uint16_t> list;
    // Each quad owns four vertices and is split into triangles 0-2-3 and 0-3-1; quad 1 gives 4, 6,
    // 7, 4, 7, 5.
    for (int i = 0; i < HudRevMeter::kQuads; ++i)
        for (int d : {0, 2, 3, 0, 3, 1}) list.push_back(static_cast<std::uint16_t>(4 * i + d));
    return list;
}

} // namespace

// ---- HudWheel ----------------------------------------------------------------------------

HudWheel::HudWheel() : m_geometry(4, {0, 2, 3, 0, 1, 2}) {
    m_sprite = InterfaceSheet();
    for (int k = 0; k < 4; ++k) m_geometry.vertices[k].colour = SColor(255, 255, 255, 255);
    SetPressed(false);
    SetVisible(true);
    Rebuild();
}

void HudWheel::SetCentre(float x, float y) {
    const float s = uihost::UiScale();
    m_centre = core::vector2d<float>(x * s, y * s);
    Rebuild();
}

void HudWheel::SetRadius(float r) {
    m_radius = r * uihost::UiScale();
    Rebuild();
}

void HudWheel::SetAngle(float degrees) {
    // An ignored change leaves m_angle alone, so slow turning still adds up: from 0, a call with
    // 0.06 is dropped but a later 0.12 is taken.
    if (std::fabs(degrees - m_angle) <= 0.1f) return;
    m_angle = degrees;
    // While hidden only the angle is stored; SetVisible(true) rebuilds with it.
    if (m_visible) Rebuild();
}

void HudWheel::SetPressed(bool pressed) {
    if ((m_pressed != 0) == pressed) return;
    m_pressed = pressed ? 1 : 0;
    Rebuild();
}

void HudWheel::SetVisible(bool visible) {
    m_visible = visible ? 1 : 0;
    if (visible) Rebuild();
}

void HudWheel::Rebuild() {
    ++m_rebuilds;
    HudVertex* v = m_geometry.vertices;
    float uv[4] = {0, 0, 0, 0};
    if (m_sprite) m_sprite->GetModuleTexCoords(m_pressed ? 1 : 0, uv, 0);
    const float u[4] = {uv[0], uv[2], uv[2], uv[0]};
    const float t[4] = {uv[3], uv[3], uv[1], uv[1]};
    const float turn[4] = {135.0f, 45.0f, 315.0f, 225.0f};
    for (int k = 0; k < 4; ++k) {
        // The radius is half the diagonal, so a radius of 100 at angle 0 puts the corners about
        // 70.7 from the centre on each axis. With y pointing down, the order is lower left, lower
        // right, upper right, upper left, which u and t follow.
        const float a = (m_angle + turn[k]) * kDegrees;
        v[k].x = m_centre.X + m_radius * std::cos(a);
        v[k].y = m_centre.Y + m_radius * std::sin(a);
        v[k].z = 0.0f;
        v[k].u = u[k];
        v[k].v = t[k];
    }
}

void HudWheel::Draw() {
    if (!m_visible) return;
    // Module 0 only selects the texture; the pressed look comes from the coordinates Rebuild took
    // from module 1.
    m_geometry.Draw(m_sprite, 0, 6, 4);
}

// ---- HudRevMeter ---------------------------------------------------------------------------

HudRevMeter::HudRevMeter() : m_geometry(4 * kQuads, RevMeterIndices()) {
    m_sprite = InterfaceSheet();
    float uv[4] = {0, 0, 0, 0};
    if (m_sprite) m_sprite->GetModuleTexCoords(30, uv, 0);
    HudVertex* v = m_geometry.vertices;
    for (int i = 0; i < kQuads; ++i) {
        const float u[4] = {uv[0], uv[2], uv[0], uv[2]};
        const float t[4] = {uv[3], uv[3], uv[1], uv[1]};
        for (int k = 0; k < 4; ++k) {
            v[4 * i + k].u = u[k];
            v[4 * i + k].v = t[k];
        }
    }
    WriteAlpha();
    Rebuild();
}

void HudRevMeter::SetValue(float v) {
    m_value = std::clamp(v, m_minValue, m_maxValue);
    m_dirty = 1;
}

void HudRevMeter::SetMax(float m) {
    // Together with the test in SetMin this keeps the minimum strictly below the maximum, which
    // std::clamp and the division in Rebuild rely on. Written as a negation, it also refuses NaN.
    if (!(m > 0.0f && m > m_minValue)) return;
    m_maxValue = m;
    m_dirty = 1;
    m_value = std::clamp(m_value, m_minValue, m_maxValue);
}

void HudRevMeter::SetMin(float m) {
    if (!(m > 0.0f && m < m_maxValue)) return;
    m_minValue = m;
    m_dirty = 1;
    m_value = std::clamp(m_value, m_minValue, m_maxValue);
}

void HudRevMeter::SetVisible(bool visible) {
    m_visible = visible ? 1 : 0;
    if (visible) m_dirty = 1;
}

void HudRevMeter::SetPosition(const core::vector2d<float>& position) {
    m_position = core::vector2d<float>(position.X * uihost::ScaleX(), position.Y * uihost::ScaleY());
    m_dirty = 1;
}

void HudRevMeter::SetPositionAbove(int x, int y) {
    SetPosition(core::vector2d<float>(static_cast<float>(x), static_cast<float>(y - 25)));
}

void HudRevMeter::WriteAlpha() {
    const SColor colour(static_cast<u32>(m_fade.alpha), 255, 255, 255);
    for (int k = 0; k < 4 * kQuads; ++k) m_geometry.vertices[k].colour = colour;
}

void HudRevMeter::SetAlpha(std::uint8_t a) {
    const float before = m_fade.alpha;
    m_fade.SetAlpha(a);
    // During a fade SetAlpha moves only the target, so the vertices stay as they are until Update
    // changes the alpha.
    if (m_fade.alpha != before) WriteAlpha();
}

void HudRevMeter::Blink(int periodMs) {
    m_fade.Blink(periodMs);
    WriteAlpha();
}

void HudRevMeter::Update(int dtMs) {
    if (!m_visible) return;
    const float before = m_fade.alpha;
    m_fade.Update(dtMs);
    if (m_fade.alpha != before) WriteAlpha();
}

void HudRevMeter::Rebuild() {
    const float w = m_sprite ? static_cast<float>(m_sprite->GetModuleWidth(30)) : 0.0f;
    const float h = m_sprite ? static_cast<float>(m_sprite->GetModuleHeight(30) / 2) : 0.0f;
    const float f = (m_value - m_minValue) / (m_maxValue - m_minValue);
    // Half the angle between quads: 180 / 110 degrees. Quads stand 3.27 degrees apart, so the 56th
    // lands on 180.
    constexpr float kStep = 1.6363636f;
    float r = 0.0f;
    float covered = 0.0f;
    m_segmentCount = 0;
    HudVertex* v = m_geometry.vertices;
    // After n quads covered is (2n - 1) / 110. A value of 25 in 0 to 100 stops at 15 quads (29 /
    // 110 = 0.264), the minimum gives none, and the maximum needs all 56 because 55 reach only 109
    // / 110.
    for (int i = 0; i < kQuads && covered < f; ++i) {
        const float c = std::cos(r * kDegrees), s = std::sin(r * kDegrees);
        auto place = [&](HudVertex& vertex, float dx, float dy) {
            // The quad starts 158 left of the centre and is turned about it, so a growing r sweeps
            // the arc from the left over the top to the right.
            const float x = -158.0f + dx, y = dy;
            vertex.x = m_position.X + x * c - y * s;
            vertex.y = m_position.Y + x * s + y * c;
            vertex.z = 0.0f;
        };
        place(v[4 * i], 0.0f, -h);
        place(v[4 * i + 1], w, -h);
        place(v[4 * i + 2], 0.0f, h);
        place(v[4 * i + 3], w, h);
        r += 2.0f * kStep;
        covered = (r - kStep) / 180.0f;
        ++m_segmentCount;
    }
    m_dirty = 0;
}

void HudRevMeter::Draw() {
    if (!m_visible || m_fade.alpha < 0.1f) return;
    if (m_dirty) Rebuild();
    if (!m_sprite) return;
    HudGeometry::BindTexture(m_sprite, 0);
    const float scaleX = m_sprite->GetScaleX(), scaleY = m_sprite->GetScaleY();
    // The sprite comes from the manager and is not owned here, so its scale is put back after
    // painting. The position is halved to go with the doubled scale.
    m_sprite->SetScaleX(2.0f);
    m_sprite->SetScaleY(2.0f);
    m_sprite->PaintFrame(25, static_cast<int>(m_position.X / 2.0f), static_cast<int>(m_position.Y / 2.0f), 0, 0, 0,
                         static_cast<int>(m_fade.alpha));
    m_sprite->SetScaleX(scaleX);
    m_sprite->SetScaleY(scaleY);
    // The arc goes out with what the background left current.
    m_geometry.DrawTriangles(6 * m_segmentCount, 4 * m_segmentCount);
}
