#pragma once
// The in-race minimap: the track's picture cut out by a mask picture, turned
// with the local player's heading and scrolled a little ahead of the player,
// with a marker for the player and one kind of marker for every other racer
// still in the race. The map and every marker are quads over the same screen
// square in one 64-vertex buffer, drawn with one material of the effect
// "Minimap-fx", so that the mask cuts the markers out too.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "application/services/Singleton.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/ITexture.h"

class Minimap : public ManagerSingleton<Minimap> {
public:
    static constexpr int kMaxRacers = 10;
    static constexpr int kVertexCount = 64;
    static constexpr float kZoom = 0.2631579f;
    static constexpr float kMarkerScale = 7.142857f;

    struct MapRow {
        const char* pattern;
        float worldSize;
        float offsetX;
        float offsetZ;
    };
    static const MapRow kMaps[10];

    struct Vertex {
        float x, y, z;
        float maskU, maskV;
        float pictureU, pictureV;
    };
    static_assert(sizeof(Vertex) == 28, "a minimap vertex is 28 bytes");

    Minimap();
    ~Minimap() override;
    Minimap(const Minimap&) = delete;
    Minimap& operator=(const Minimap&) = delete;

    // Loads the pictures and the effect for a track (-1 is taken as 0).
    void Load(int trackId);
    void Unload();
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    void Draw();
    void CreateGeometry();
    void UpdateCarPositions();
    // Writes every vertex for a view centre given in map points.
    void BuildVertices(const zorvex::core::rect<float>& screenRect, const zorvex::core::vector2d<float>& viewCentre);

    int GetMapIndex() const { return m_mapIndex; }
    const zorvex::core::rect<float>& GetScreenRect() const { return m_screenRect; }
    const zorvex::core::vector3df& GetCarPosition(int i) const { return m_carPositions[i]; }
    const Vertex* GetVertices() const;
    // Markers of other racers the last BuildVertices wrote.
    int GetMarkerCount() const { return m_markerCount; }
    // The picture transform the last Draw set for the map.
    const zorvex::core::CMatrix4<float>& GetMapMatrix() const { return m_mapMatrix; }
    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetMaterial() const { return m_material; }
    const boost::intrusive_ptr<zorvex::video::ITexture>& GetMapTexture() const { return m_mapTexture; }
    const boost::intrusive_ptr<zorvex::video::ITexture>& GetMaskTexture() const { return m_maskTexture; }
    const boost::intrusive_ptr<zorvex::video::ITexture>& GetMarkerTexture(int i) const { return m_markerTextures[i & 1]; }
    std::uint16_t GetTechniqueId() const { return m_techniqueId; }
    // The layout factor: 0.5 in high resolution, else 1.
    static float LayoutFactor();

private:
    // Where the minimap's square lies on the screen, in pixels: the same
    // share of the screen at every size and in both resolutions.
    static zorvex::core::rect<float> ScreenSquare();
    // The focus racer's heading (radians), 0 without a local racer.
    float Heading() const;
    int FocusIndex() const;
    void WriteMarker(Vertex* v, const zorvex::core::vector3df& position, const zorvex::core::vector2d<float>& centre,
                     float cosHeading, float sinHeading);
    void DrawRange(int first, int count, bool strip);

    int m_mapIndex = -1;
    bool m_visible = false;
    boost::intrusive_ptr<zorvex::video::ITexture> m_mapTexture;
    boost::intrusive_ptr<zorvex::video::ITexture> m_maskTexture;
    boost::intrusive_ptr<zorvex::video::ITexture> m_markerTextures[2];
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    zorvex::core::vector3df m_carPositions[kMaxRacers];
    boost::intrusive_ptr<zorvex::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_vertexStreams;
    zorvex::core::rect<float> m_screenRect{0.0f, 0.0f, 0.0f, 0.0f};
    std::uint16_t m_techniqueId = 0xFFFF;
    std::uint16_t m_maskSamplerId = 0xFFFF;
    std::uint16_t m_matrixId = 0xFFFF;
    std::uint16_t m_diffuseSamplerId = 0xFFFF;
    int m_markerCount = 0;
    zorvex::core::CMatrix4<float> m_mapMatrix;
};
