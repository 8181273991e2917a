/*
 * Draws the round in-race map as one square on screen, with the focused racer's heading pointing
 * up. Load picks the pictures and effect for a track and creates the vertex buffer. Draw then
 * converts world positions to map coordinates, sets a view centre slightly ahead of the focused
 * racer, and draws the map, that racer's marker and the other markers in turn. The map quad stays
 * still and its texture matrix moves, whereas markers carry their transform in their second set of
 * texture coordinates. Load must have run before Draw shows anything.
 */
#include "ui/hud/Minimap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "cars/RaceCar.h"
#include "data/TrackList.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"
#include "world/RaceWorld.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using core::rect;
using core::vector2d;
using core::vector3df;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kToDegrees = 180.0f / kPi;
// A share of the visible view, not of the whole map: Draw multiplies it by kZoom.
constexpr float kLookAhead = 0.1f;
constexpr u32 kClamp = 1;
constexpr u16 kTextureMatrixKey = 3;

// The engine's vector2d rotation about (0, 0), in degrees.
vector2d<float> Rotated(vector2d<float> v, float degrees) {
    const float a = degrees / kToDegrees;
    const float c = std::cos(a), s = std::sin(a);
    return vector2d<float>(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

boost::intrusive_ptr<video::ITexture> LoadPicture(video::CTextureManager* textures, const char* name) {
    boost::intrusive_ptr<video::ITexture> texture = textures ? textures->getTexture(name) : nullptr;
    // Clamping matters for the markers, whose quads cover the whole square and so sample far
    // outside 0 to 1; with repeat wrapping the car picture would be tiled across the map.
    if (texture) {
        texture->setWrapU(kClamp);
        texture->setWrapV(kClamp);
    }
    return texture;
}

void ReleasePicture(boost::intrusive_ptr<video::ITexture>& texture) {
    video::IVideoDriver* driver = uihost::VideoDriver();
    // The texture is also taken out of the manager, not just released here. Without a driver only
    // the reference is dropped.
    if (driver && driver->getTextureManager())
        RemoveTexture(driver->getTextureManager(), texture);
    texture = nullptr;
}

} // namespace

// Picture name, world size covered by the picture, and the X and Z offsets added before dividing
// by that size. The order is that of track ids 1 to 10, and %s receives the resolution suffix.
const Minimap::MapRow Minimap::kMaps[10] = {
    {"minimap_rio%s.tga", 3200.0f, -1697.761f, -303.054f},
    {"minimap_desert%s.tga", 6400.0f, -34.312f, 523.06f},
    {"minimap_favelas%s.tga", 3200.0f, 39.097f, 62.666f},
    {"minimap_dominican_republic%s.tga", 3200.0f, 133.742f, 180.944f},
    {"minimap_hong_kong%s.tga", 3200.0f, -12.76f, -29.713f},
    {"minimap_rio_night%s.tga", 3200.0f, -1728.937f, -233.183f},
    {"minimap_abandoned%s.tga", 3200.0f, -103.281f, -70.234f},
    {"minimap_rio_generic%s.tga", 3200.0f, 40.276f, -89.101f},
    {"minimap_multi_level_1%s.tga", 3200.0f, 61.055f, -55.047f},
    {"minimap_multi_level_2%s.tga", 2000.0f, -4.538f, -70.079f},
};

Minimap::Minimap() = default;

Minimap::~Minimap() { Unload(); }

float Minimap::LayoutFactor() {
    // The factor decides both the layout and the picture set: Load compares it with 0.5 to choose
    // the _hr names.
    switch (GetGraphicsQualityLevel()) {
    case 3: case 4: case 7: case 9: case 10: case 11: case 12: return 0.5f;
    default: return 1.0f;
    }
}

rect<float> Minimap::ScreenSquare() {
    // The square is laid out on the reference screen of the resolution:
    // 480 x 320 units with the small pictures (g = 1), 960 x 640 with the
    // large ones (g = 0.5); in both it is the same share of the screen.
    const float g = LayoutFactor();
    // With both window scales at 1, g = 1 gives -15..85 times 2 and g = 0.5 gives -30..170 times
    // 1: the same -30..170 across and 76..276 down. The left part lies outside the window on
    // purpose of the layout's negative edge.
    const rect<float> layout(-15.0f / g, 38.0f / g, 85.0f / g, 138.0f / g);
    // One scale for both axes keeps the map round: the largest at which that
    // reference screen fits the real one.
    const float toScreen = 2.0f * g * std::min(uihost::ScaleX(), uihost::ScaleY());
    return rect<float>(layout.UpperLeftCorner.X * toScreen, layout.UpperLeftCorner.Y * toScreen,
                       layout.LowerRightCorner.X * toScreen, layout.LowerRightCorner.Y * toScreen);
}

void Minimap::Unload() {
    ReleasePicture(m_mapTexture);
    ReleasePicture(m_maskTexture);
    ReleasePicture(m_markerTextures[0]);
    ReleasePicture(m_markerTextures[1]);
    m_material = nullptr;
}

void Minimap::Load(int trackId) {
    Unload();
    if (trackId == -1) trackId = 0;
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    video::CTextureManager* textures = driver->getTextureManager();
    const bool highRes = LayoutFactor() == 0.5f;
    const char* suffix = highRes ? "_hr" : "";
    // The flag is switched off while the pictures load, so they get no mipmaps, and restored
    // afterwards only if it was on.
    const bool mipmaps = driver->getFeatureFlag(video::EVFF_MIPMAPS);
    driver->setFeatureFlag(video::EVFF_MIPMAPS, false);

    if (!m_maskTexture) m_maskTexture = LoadPicture(textures, "minimapmask.tga");
    Game* game = Game::GetInstance();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    const int id = tracks ? tracks->GetValue(trackId, 0) : 0;
    // A track whose id lies outside the table has no map.
    m_mapIndex = id >= 1 && id <= 10 ? id - 1 : -1;
    char name[64];
    if (!m_mapTexture && m_mapIndex >= 0) {
        // The longest result, minimap_dominican_republic_hr.tga, has 33 characters and fits the
        // buffer.
        std::snprintf(name, sizeof name, kMaps[m_mapIndex].pattern, suffix);
        m_mapTexture = LoadPicture(textures, name);
    }
    // Picture 0 marks the focused racer and picture 1 all others, as Draw binds them.
    for (int i : {1, 0}) {
        if (m_markerTextures[i]) continue;
        std::snprintf(name, sizeof name, "minimapcar%i%s.tga", i, suffix);
        m_markerTextures[i] = LoadPicture(textures, name);
    }
    if (mipmaps) driver->setFeatureFlag(video::EVFF_MIPMAPS, true);

    collada::CColladaDatabase effects("Minimap.bdae", nullptr);
    if (effects) {
        boost::intrusive_ptr<video::CMaterialRenderer> renderer = effects.constructEffect(driver, "Minimap-fx");
        if (renderer) m_material = video::CMaterial::allocate(renderer);
    }
    // 0xFFFF means not found. Resetting first keeps ids of an earlier material from surviving a
    // load that fails, and Draw refuses to run while the technique has this value.
    m_techniqueId = m_maskSamplerId = m_matrixId = m_diffuseSamplerId = 0xFFFF;
    if (m_material) {
        const int technique = GetTechniqueIndexByName(m_material->getRenderer().get(), "Minimap");
        if (technique >= 0) m_techniqueId = static_cast<u16>(technique);
        m_maskSamplerId = m_material->getParameterID("mask-sampler");
        m_matrixId = m_material->getParameterID("DifMatrix");
        m_diffuseSamplerId = m_material->getParameterID("diffuse-sampler");
    }
    CreateGeometry();
}

void Minimap::CreateGeometry() {
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (driver) {
        m_vertexStreams = video::CVertexStreams::allocateWithTexCoords(2, 0);
        m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX,
                                              uihost::IsIntelGpu() ? video::EBU_DYNAMIC : video::EBU_CLIENT, 0,
                                              nullptr, true);
        if (m_vertexBuffer) {
            void* block = memory::allocate(kVertexCount * sizeof(Vertex));
            // Zeroed because BuildVertices fills only the markers in use, while the vertex count
            // is set to the full capacity.
            std::memset(block, 0, kVertexCount * sizeof(Vertex));
            m_vertexBuffer->reset(kVertexCount * sizeof(Vertex), block, true);
        }
        if (m_vertexStreams && m_vertexBuffer) {
            // The 28-byte vertex holds a position at 0, the first texture coordinates at 12 and
            // the second at 20. These offsets must follow any change to Vertex.
            m_vertexStreams->setStream(0, video::SVertexStream(m_vertexBuffer, 0, video::EVAVT_FLOAT, 3, 28), false);
            m_vertexStreams->setStream(1, video::SVertexStream(m_vertexBuffer, 12, video::EVAVT_FLOAT, 2, 28), false);
            m_vertexStreams->setStream(2, video::SVertexStream(m_vertexBuffer, 20, video::EVAVT_FLOAT, 2, 28), false);
            m_vertexStreams->setVertexCount(kVertexCount);
        }
    }
    // This stores the square in m_screenRect, which Draw passes back on every frame. The view
    // centre is only a starting value that Draw replaces.
    BuildVertices(ScreenSquare(), vector2d<float>(0.5f, 0.5f));
}

const Minimap::Vertex* Minimap::GetVertices() const {
    return m_vertexBuffer ? static_cast<const Vertex*>(m_vertexBuffer->getData()) : nullptr;
}

void Minimap::UpdateCarPositions() {
    if (!GetRacer(-1) || m_mapIndex < 0) return;
    const MapRow& row = kMaps[m_mapIndex];
    const int count = std::min(GetRacerCount(), kMaxRacers);
    for (int i = 0; i < count; ++i) {
        RaceCar* racer = GetRacer(i);
        if (!racer) continue;
        const vector3df p = racer->GetPosition();
        // Coordinates are shares of the map measured from the picture's middle. In the second row,
        // a world X of 3234.312 gives (3234.312 - 34.312) / 6400 = 0.5, a picture edge, and 34.312
        // gives 0. World Z becomes the vertical map axis.
        m_carPositions[i] = vector3df((p.X + row.offsetX) / row.worldSize, 0.0f, (p.Z + row.offsetZ) / row.worldSize);
    }
}

float Minimap::Heading() const {
    RaceCar* racer = GetRacer(-1);
    // In radians, since BuildVertices feeds it straight to cos and sin.
    return racer ? racer->GetRotation().Y : 0.0f;
}

int Minimap::FocusIndex() const {
    const int focus = GetLocalRacerIndex();
    // Falls back to 0 so that the result can always index m_carPositions.
    return focus >= 0 && focus < kMaxRacers ? focus : 0;
}

void Minimap::WriteMarker(Vertex* v, const vector3df& position, const vector2d<float>& centre, float cosHeading,
                          float sinHeading) {
    // K: the racer's offset from the view centre in marker units, turned by
    // the heading. The marker transform (scale kMarkerScale about the
    // centre, then K) takes the quad corner (0, 0) to Q and (1, 1) to S.
    const float dx = (position.X - centre.X) * kMarkerScale / kZoom;
    const float dy = (position.Z - centre.Y) * kMarkerScale / kZoom;
    const float kx = dx * cosHeading - dy * sinHeading, ky = dx * sinHeading + dy * cosHeading;
    // These are texture coordinates, so a marker moves opposite to K. A racer ahead of the view
    // centre by 0.2 of the view has ky = 0.2 * kMarkerScale, and the picture's middle then falls
    // at 0.5 - 0.2 = 0.3 of the square's height, above the centre. The focused racer, 0.1 behind
    // the view centre, sits at 0.6.
    const float qx = kx + 0.5f * (1.0f - kMarkerScale), qy = ky + 0.5f * (1.0f - kMarkerScale);
    const float sx = qx + kMarkerScale, sy = qy + kMarkerScale;
    const float x1 = m_screenRect.UpperLeftCorner.X, y1 = m_screenRect.UpperLeftCorner.Y;
    const float x2 = m_screenRect.LowerRightCorner.X, y2 = m_screenRect.LowerRightCorner.Y;
    // Two triangles over the whole square. The first coordinates stay 0 to 1 across it, and only
    // the second set places the car.
    v[0] = Vertex{x2, y2, 0.0f, 1.0f, 1.0f, sx, sy};
    v[1] = Vertex{x2, y1, 0.0f, 1.0f, 0.0f, sx, qy};
    v[2] = Vertex{x1, y2, 0.0f, 0.0f, 1.0f, qx, sy};
    v[3] = Vertex{x2, y1, 0.0f, 1.0f, 0.0f, sx, qy};
    v[4] = Vertex{x1, y1, 0.0f, 0.0f, 0.0f, qx, qy};
    v[5] = Vertex{x1, y2, 0.0f, 0.0f, 1.0f, qx, sy};
}

void Minimap::BuildVertices(const rect<float>& screenRect, const vector2d<float>& viewCentre) {
    m_screenRect = screenRect;
    // Cleared before the early returns, so that Draw never uses a count from an older build.
    m_markerCount = 0;
    if (!m_vertexBuffer) return;
    auto* v = static_cast<Vertex*>(m_vertexBuffer->getData());
    if (!v) return;
    const rect<float>& r = screenRect;
    const float x1 = r.UpperLeftCorner.X, y1 = r.UpperLeftCorner.Y;
    const float x2 = r.LowerRightCorner.X, y2 = r.LowerRightCorner.Y;
    // Buffer layout: 0 to 3 the map as a strip, 4 to 9 the focused racer, then six vertices for
    // each other marker from 10 on. Draw relies on these ranges.
    v[0] = Vertex{x2, y2, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    v[1] = Vertex{x2, y1, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    v[2] = Vertex{x1, y2, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    v[3] = Vertex{x1, y1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

    const float heading = Heading();
    const float c = std::cos(heading), sn = std::sin(heading);
    const int focus = FocusIndex();
    WriteMarker(v + 4, m_carPositions[focus], viewCentre, c, sn);

    MpManager* mp = MpManager::GetInstance();
    const bool multiplayer = mp && mp->IsMultiplayer();
    const int count = std::min(GetRacerCount(), kMaxRacers);
    // The test asks whether one more marker still fits: with two written, the third needs 10 + 18
    // = 28 vertices.
    for (int i = 0; i < count && 10 + 6 * (m_markerCount + 1) <= kVertexCount; ++i) {
        RaceCar* racer = GetRacer(i);
        if (!racer || i == focus || racer->IsRetired() || racer->IsHidden()) continue;
        if (multiplayer && racer->IsRaceOver()) continue;
        // The slot comes from m_markerCount, not from i, so skipped racers leave no gap in the
        // range Draw submits.
        WriteMarker(v + 10 + 6 * m_markerCount, m_carPositions[i], viewCentre, c, sn);
        ++m_markerCount;
    }
    m_vertexBuffer->markDirty();
    if (m_vertexStreams) m_vertexStreams->setVertexCount(kVertexCount);
}

// The range is half open: 4 and 10 draw vertices 4 to 9. Driver, material and streams are used
// unchecked, so the caller must have tested them, as Draw does.
void Minimap::DrawRange(int first, int end, bool strip) {
    video::IVideoDriver* driver = uihost::VideoDriver();
    driver->setMaterial(m_material, static_cast<u8>(m_techniqueId));
    if (uihost::IsIntelGpu())
        for (u8 s = 0; s < m_vertexStreams->getStreamCount(); ++s)
            if (m_vertexStreams->getStream(s).Buffer) m_vertexStreams->getStream(s).Buffer->markDirty();
    driver->draw(m_vertexStreams, video::CPrimitiveStream(strip ? video::EPT_TRIANGLE_STRIP : video::EPT_TRIANGLES,
                                                          static_cast<u32>(first), static_cast<u32>(end)));
}

void Minimap::Draw() {
    if (!m_visible || m_mapIndex < 0) return;
    video::IVideoDriver* driver = uihost::VideoDriver();
    // Without the effect or its technique nothing is drawn.
    if (!driver || !m_material || m_techniqueId == 0xFFFF || !m_vertexStreams || !m_vertexBuffer) return;
    driver->beginScene2D();
    const bool batching = driver->getFeatureFlag(video::EVFF_BATCHING);
    // The draws below reuse one material and change its parameters in between, so each must go out
    // with its own values.
    driver->setFeatureFlag(video::EVFF_BATCHING, false);

    const float heading = Heading();
    UpdateCarPositions();
    const int focus = FocusIndex();
    vector2d<float> p(m_carPositions[focus].X, m_carPositions[focus].Z);
    // At heading 0 ahead is +Z, and at 90 degrees it is +X. Moving the view centre this way shows
    // more of the road in front than behind.
    p += Rotated(vector2d<float>(0.0f, kLookAhead * kZoom), -heading * kToDegrees);
    // The term 0.5 * (1 - kZoom) keeps the middle in place: with a zoom of 0.25, 0.5 * 0.25 +
    // 0.375 is 0.5 again. The half turn puts larger Z at the top of the square, where v is 0.
    m_mapMatrix = core::buildTextureTransform(kPi - heading, core::vector2df(0.5f, 0.5f),
                                              core::vector2df(p.X + 0.5f * (1.0f - kZoom), p.Y + 0.5f * (1.0f - kZoom)),
                                              core::vector2df(kZoom, kZoom));
    m_material->setTechnique(static_cast<u8>(m_techniqueId));
    m_material->setParameter(m_maskSamplerId, 0, m_maskTexture);
    m_material->setParameterMatrix(m_matrixId, 0, m_mapMatrix);
    m_material->setParameter(m_diffuseSamplerId, 0, m_mapTexture);
    DrawRange(0, 4, true);

    // Safe to run after the map is drawn, since the map's four vertices depend only on the screen
    // square. The markers need the new view centre p.
    BuildVertices(m_screenRect, p);
    core::CMatrix4<float> identity;
    identity.makeIdentity();
    // Marker coordinates are already transformed, so the map's matrix must not be applied to them.
    m_material->setParameterMatrix(m_matrixId, 0, identity);
    m_material->setParameter(m_diffuseSamplerId, 0, m_markerTextures[0]);
    DrawRange(4, 10, false);
    if (m_markerCount > 0) {
        m_material->setParameter(m_diffuseSamplerId, 0, m_markerTextures[1]);
        DrawRange(10, 10 + 6 * m_markerCount, false);
    }

    // Leaves the driver's own 2D material with an identity texture matrix for whatever is drawn
    // with it next.
    if (boost::intrusive_ptr<video::CMaterial> material2D = driver->get2DMaterial(m_mapTexture, false)) {
        const u16 id = material2D->getParameterIDByKey(kTextureMatrixKey);
        if (id != 0xFFFF) material2D->setParameterMatrix(id, 0, identity);
    }
    if (batching) driver->setFeatureFlag(video::EVFF_BATCHING, true);
    driver->endScene2D();
}
