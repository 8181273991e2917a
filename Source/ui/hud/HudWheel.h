#pragma once
// The two HUD elements drawn as their own textured geometry: the on-screen
// steering wheel (a quad turned to the wheel angle) and the rev meter (a
// background frame and an arc of up to 56 small quads following the engine
// speed). Both paint from the interface sheet.
#include <cstdint>

#include "ui/hud/HudElements.h"
#include "zorvex/core/vector2d.h"

class HudWheel {
public:
    HudWheel();
    HudWheel(const HudWheel&) = delete;
    HudWheel& operator=(const HudWheel&) = delete;

    // Centre and radius in HUD units (scaled by the UI scale here).
    void SetCentre(float x, float y);
    void SetRadius(float r);
    // Changes of 0.1 degree or less are ignored.
    void SetAngle(float degrees);
    float GetAngle() const { return m_angle; }
    void SetPressed(bool pressed);
    bool IsPressed() const { return m_pressed != 0; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible != 0; }
    void Draw();

    const HudVertex* GetVertices() const { return m_geometry.vertices; }
    // How often the quad was rebuilt.
    int GetRebuildCount() const { return m_rebuilds; }

private:
    void Rebuild();

    std::uint8_t m_visible = 0;
    std::uint8_t m_pressed = 0;
    float m_angle = 0.0f;
    float m_radius = 0.0f;
    zorvex::core::vector2d<float> m_centre{0.0f, 0.0f};
    HudGeometry m_geometry;
    Sprite* m_sprite = nullptr;
    int m_rebuilds = 0;
};

class HudRevMeter {
public:
    static constexpr int kQuads = 56;

    HudRevMeter();
    HudRevMeter(const HudRevMeter&) = delete;
    HudRevMeter& operator=(const HudRevMeter&) = delete;

    void SetValue(float v);
    // Refused unless above 0 and on the right side of the other bound.
    void SetMax(float m);
    void SetMin(float m);
    float GetValue() const { return m_value; }
    float GetMax() const { return m_maxValue; }
    float GetMin() const { return m_minValue; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible != 0; }
    // Centre of the arc in HUD units.
    void SetPosition(const zorvex::core::vector2d<float>& position);
    // 25 units above the point (under a finger).
    void SetPositionAbove(int x, int y);
    const zorvex::core::vector2d<float>& GetPosition() const { return m_position; }
    void SetAlpha(std::uint8_t a);
    void SetFading(bool on) { m_fade.SetFading(on); }
    void Blink(int periodMs);
    void Update(int dtMs);
    float GetAlpha() const { return m_fade.alpha; }
    bool IsFading() const { return m_fade.fading != 0; }
    void Draw();

    // Rebuilds the arc now (Draw does it when something changed).
    void Rebuild();
    int GetSegmentCount() const { return m_segmentCount; }
    bool IsDirty() const { return m_dirty != 0; }
    const HudVertex* GetVertices() const { return m_geometry.vertices; }

private:
    void WriteAlpha();

    std::uint8_t m_visible = 1;
    std::uint8_t m_dirty = 0;
    HudFade m_fade;
    zorvex::core::vector2d<float> m_position{0.0f, 0.0f};
    float m_value = 0.0f;
    float m_maxValue = 100.0f;
    float m_minValue = 0.0f;
    std::int32_t m_segmentCount = 0;
    HudGeometry m_geometry;
    Sprite* m_sprite = nullptr;
};
