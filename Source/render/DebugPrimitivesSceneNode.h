#pragma once
// A node that keeps outlined triangles, lines and boxes, each with its own
// colour, and draws them every frame (triangles, then lines, then boxes,
// each in the order added) through the driver's 3D primitives until they
// are cleared. It registers in the solid list. The records are freed by
// Clear only: the owner clears the node before it goes.
#include <vector>

#include "zorvex/core/triangle3d.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/SColor.h"

class DebugPrimitivesSceneNode : public zorvex::scene::ISceneNode {
public:
    DebugPrimitivesSceneNode();
    ~DebugPrimitivesSceneNode() override;

    void AddTriangle(const zorvex::core::triangle3d<zorvex::f32>& triangle, zorvex::video::SColor colour);
    void AddLine(const zorvex::core::vector3df& start, const zorvex::core::vector3df& end,
                 zorvex::video::SColor colour);
    void AddBox(const zorvex::core::aabbox3d<zorvex::f32>& box, zorvex::video::SColor colour);
    void Clear();
    std::size_t GetPrimitiveCount() const { return m_triangles.size() + m_lines.size() + m_boxes.size(); }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_box; }
    zorvex::u32 getType() const override { return zorvex::scene::ESNT_ANY; }

private:
    struct Triangle {
        zorvex::core::triangle3d<zorvex::f32> Shape;
        zorvex::video::SColor Colour;
    };
    struct Line {
        zorvex::core::vector3df Start, End;
        zorvex::video::SColor Colour;
    };
    struct BoxRecord {
        zorvex::core::aabbox3d<zorvex::f32> Shape;
        zorvex::video::SColor Colour;
    };

    zorvex::core::aabbox3d<zorvex::f32> m_box{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    std::vector<Triangle*> m_triangles;
    std::vector<Line*> m_lines;
    std::vector<BoxRecord*> m_boxes;
    // The material's "Diffuse Color" parameter, looked up on the first draw.
    bool m_colourLookedUp = false;
    zorvex::u16 m_colourId = 0xFFFF;
};
