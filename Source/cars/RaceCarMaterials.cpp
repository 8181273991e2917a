// The race car's shader parameters (paint mask and colours, specular colour,
// reflection and lighting zone), its render techniques, its brake and
// reverse light bits, and the two billboards over other players' cars: the
// name tag and the marker icon.
#include "cars/RaceCar.h"

#include <algorithm>
#include <cmath>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "render/CarShadowSceneNode.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/UiHost.h"
#include "world/RaceWorld.h"
#include "world/SceneUtils.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::vector3df;
using zorvex::scene::IMesh;
using zorvex::scene::ISceneNode;
using zorvex::video::CMaterial;
using zorvex::video::ITexture;

namespace {

// The id getParameterID gives when a material lacks the parameter; each lookup below is checked
// against it before a value is set.
constexpr zorvex::u16 kNoParameter = 0xFFFF;
constexpr const char* kTagFont = "Sprites/menu_font_medium.bsprite";
// The name tag's scale for a car near the player, and the distance from the
// camera inside which a tag shrinks further (below).
constexpr float kTagNearScale = 0.02f;
constexpr float kTagNearViewDistance = 10.0f;
constexpr const char* kMarkerSprite = "Sprites/interface.bsprite";

SpriteManager* Sprites() {
    Game* game = Game::GetInstance();
    return game ? game->GetSpriteManager() : nullptr;
}

bool IsMultiplayer() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

template <class Visit>
void ForEachMaterial(IMesh* mesh, const Visit& visit) {
    // Accepts a null mesh, so callers can pass the result of NodeMesh straight in, and buffers
    // without a material are skipped.
    if (!mesh) return;
    for (zorvex::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
        if (boost::intrusive_ptr<CMaterial> material = mesh->getMaterial(i)) visit(*material);
}

// A uniform scale s, the rotation rows r, u, f and a translation.
zorvex::core::CMatrix4<float> Billboard(const vector3df& at, const vector3df& r, const vector3df& u,
                                        const vector3df& f, float s) {
    zorvex::core::CMatrix4<float> m;
    // The scaled axes fill elements 0 to 2, 4 to 6 and 8 to 10, one per row of four; the
    // translation is set separately.
    const vector3df rows[3] = {r * s, u * s, f * s};
    for (int row = 0; row < 3; ++row) {
        m[row * 4 + 0] = rows[row].X;
        m[row * 4 + 1] = rows[row].Y;
        m[row * 4 + 2] = rows[row].Z;
    }
    m.setTranslation(at);
    return m;
}

} // namespace

// Returns null when the node has no mesh child. The pointer carries no reference of its own, so
// use it at once and do not store it.
IMesh* RaceCar::NodeMesh(ISceneNode* node) {
    auto* meshNode = dynamic_cast<zorvex::scene::IMeshSceneNode*>(zorvex::scene::FindMeshChildNode(node));
    return meshNode ? meshNode->getMesh().get() : nullptr;
}

// ---- shader parameters -------------------------------------------------------------------

void RaceCar::SetPaintMaskParams(IMesh* mesh, ITexture* mask, const vector3df& colourA, const vector3df& colourB) {
    ForEachMaterial(mesh, [&](CMaterial& material) {
        const zorvex::u16 id = material.getParameterID("MaskSampler");
        // The mask sampler marks a paintable material: without it the two colours are not set
        // either.
        if (id == kNoParameter) return;
        // A null mask leaves the present texture in place while the colours are still updated.
        if (mask) material.setParameter(id, 0, boost::intrusive_ptr<ITexture>(mask));
        if (const zorvex::u16 a = material.getParameterID("Color1"); a != kNoParameter)
            material.setParameterCvt(a, 0, colourA);
        if (const zorvex::u16 b = material.getParameterID("Color2"); b != kNoParameter)
            material.setParameterCvt(b, 0, colourB);
    });
}

void RaceCar::ApplySpecularColor() {
    const auto apply = [this](CMaterial& material) {
        const zorvex::u16 id = material.getParameterID("CarSpecularColor");
        if (id != kNoParameter) material.setParameterCvt(id, 0, m_colour3f);
    };
    ForEachMaterial(NodeMesh(m_parts[kPartBody]), apply);
    ForEachMaterial(NodeMesh(m_parts[kPartWindows]), apply);
    // The shadow's neon takes the first paint colour, converted from the 0 to 255 range to 0 to 1:
    // 51 becomes 0.2. The materials above use m_colour3f instead.
    if (m_shadow)
        m_shadow->SetNeonColor(zorvex::video::SColorf(m_colour1[0] / 255.0f, m_colour1[1] / 255.0f,
                                                      m_colour1[2] / 255.0f, 1.0f));
}

void RaceCar::SetReflectionParams(IMesh* mesh, ITexture* reflection, const vector3df& zone) {
    ForEachMaterial(mesh, [&](CMaterial& material) {
        // Each parameter is looked up on its own, so a material with only one of the two still
        // gets that one.
        if (const zorvex::u16 id = material.getParameterID("ReflSampler"); id != kNoParameter)
            material.setParameter(id, 0, boost::intrusive_ptr<ITexture>(reflection));
        if (const zorvex::u16 id = material.getParameterID("LightingZoneFactor"); id != kNoParameter)
            material.setParameterCvt(id, 0, zone);
    });
}

void RaceCar::UpdateReflections() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    // Reflections are a shader effect: nothing without a shading language.
    if (!driver || driver->getShadingLanguageVersion() == 0) return;
    vector3df zone(1.0f, 1.0f, 1.0f);
    Game* game = Game::GetInstance();
    // The neutral colour unless the zone switch is on.
    if (game && game->IsLightingZoneOn()) {
        // The sum has to start from zero, not from the neutral ones. It becomes the mean of the
        // four corner colours: a red of 1, 1, 0 and 0 gives 0.5.
        zone = vector3df();
        for (int i = 0; i < 4; ++i) {
            const zorvex::video::SColorf& c = GetBox().GetCornerColour(i);
            zone += vector3df(c.r, c.g, c.b);
        }
        zone /= 4.0f;
    }
    auto* scene = game ? dynamic_cast<RaceSceneManager*>(game->GetSceneManager()) : nullptr;
    PostEffectManager* post = scene ? scene->GetPostEffectManager() : nullptr;
    // Without a post-effect manager there is no texture to reflect, and the materials keep their
    // last values, the zone included.
    if (!post) return;
    const boost::intrusive_ptr<ITexture> texture = post->GetCurrentTexture();
    // Only the meshes belonging to the current detail level are updated, so this has to run again
    // after a level change. A negative level updates none.
    if (m_lodLevel >= 2) {
        SetReflectionParams(NodeMesh(m_parts[kPartBody]), texture.get(), zone);
        SetReflectionParams(NodeMesh(m_parts[kPartWindows]), texture.get(), zone);
    } else if (m_lodLevel == 1) {
        SetReflectionParams(NodeMesh(m_parts[kPartLowRes]), texture.get(), zone);
    } else if (m_lodLevel == 0) {
        SetReflectionParams(NodeMesh(m_parts[kPartBoxRes]), texture.get(), zone);
    }
}

void RaceCar::SetMaterialTechnique(int mode) {
    m_setup[kLightMode] = static_cast<std::uint8_t>(mode);
    // Techniques come in pairs per light mode, body first and windows second, with the painted set
    // four further on. Mode 1 with shader paint gives body 6 and windows 7; with a window texture
    // the windows use 3 instead, as that choice ignores the paint offset.
    const int body = 2 * mode + (m_setup[kShaderPaint] ? 4 : 0);
    const auto setAll = [](ISceneNode* node, int technique) {
        ForEachMaterial(NodeMesh(node), [technique](CMaterial& material) {
            material.setTechnique(static_cast<zorvex::u8>(technique));
        });
    };
    setAll(m_parts[kPartBody], body);
    setAll(m_parts[kPartWindows], m_setup[kHasWindowTexture] ? 2 * mode + 1 : body + 1);
}

void RaceCar::UpdateLights() {
    // A remote car's light bits come with its network state.
    if (m_controllerType == kRemote && IsMultiplayer()) return;
    // The three low bits are rebuilt from the inputs on each call, while the higher bits are kept
    // as they are.
    std::uint32_t bits = m_lightBits & ~0x7u;
    if (m_inputFlags & 0x20) bits |= 0x4;
    // Input bit 0x800 suppresses this light even while bit 0x2 is held.
    if ((m_inputFlags & 0x2) && !(m_inputFlags & 0x800)) bits |= 0x2;
    m_lightBits = bits;
}

// ---- name tag and marker -----------------------------------------------------------------

void RaceCar::CreateOverheadTags() {
    // The pointers are cleared without releasing anything, so tags from an earlier call must
    // already be gone.
    m_nameTag = m_marker = nullptr;
    m_markerIcon = -1;
    if (m_setup[kIsLocalPlayer] || !m_sceneNode) return;
    Game* game = Game::GetInstance();
    const int raceType = game ? game->GetRaceType() : 0;
    if (IsMultiplayer() || raceType == ERACETYPE_NORMAL || raceType == ERACETYPE_DRAG) {
        m_nameTag = new QuadBatchSceneNode(m_sceneNode, 100, true);
        SpriteManager* sprites = Sprites();
        m_nameTag->SetSprite(sprites ? sprites->GetSprite(kTagFont) : nullptr);
        m_nameTag->Clear();
        m_nameTag->setVisible(false);
        m_nameTag->SetColor(zorvex::video::SColor(255, 255, 216, 0));
    }
    // The marker is made only in multiplayer, where the name tag is made as well.
    // UpdateOverheadTags relies on this when it returns early for a car without a name tag.
    if (IsMultiplayer()) {
        m_marker = new QuadBatchSceneNode(m_sceneNode, 4, true);
        SpriteManager* sprites = Sprites();
        m_marker->SetSprite(sprites ? sprites->FindSprite(kMarkerSprite) : nullptr);
        m_marker->Clear();
        m_marker->setVisible(false);
    }
}

void RaceCar::SetNameTagText(const char* text) {
    if (!m_nameTag) return;
    // Cleared before the checks, so null text or a missing font leaves an empty tag, not the
    // previous name.
    m_nameTag->Clear();
    SpriteManager* sprites = Sprites();
    auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(kTagFont)) : nullptr;
    if (!font || !text) return;
    // The font object is shared through the sprite manager, so its scale is saved, set to 1 for
    // the layout and put back; otherwise other text drawn with it would change size. The tag's
    // size in the world comes from its transformation.
    const float scaleX = font->GetScaleX(), scaleY = font->GetScaleY();
    font->SetScaleX(1.0f);
    font->SetScaleY(1.0f);
    font->DrawTextToQuads(m_nameTag, text, 0, 0, 0x21, 255, 0, 65536);
    font->SetScaleX(scaleX);
    font->SetScaleY(scaleY);
}

void RaceCar::SetNameTagVisible(bool visible) {
    if (m_nameTag) m_nameTag->setVisible(visible);
}

void RaceCar::SetMarkerIcon(int state) {
    // An unchanged state returns at once, which avoids rebuilding the quads on repeated calls.
    if (!m_marker || state == m_markerIcon) return;
    m_markerIcon = static_cast<std::int8_t>(state);
    if (state != 0 && state != 1) {
        // Any state other than 0 or 1 is remembered as -1, so a later 0 or 1 counts as a change
        // and is drawn again. Drawing an icon does not show the marker; that is up to
        // SetMarkerVisible.
        m_markerIcon = -1;
        m_marker->setVisible(false);
        return;
    }
    m_marker->Clear();
    SpriteManager* sprites = Sprites();
    if (Sprite* icons = sprites ? sprites->FindSprite(kMarkerSprite) : nullptr)
        icons->PaintFrameToQuads(m_marker, state == 0 ? 34 : 35, 0, 0, 0x21, 0, 0, 255);
}

void RaceCar::SetMarkerVisible(bool visible) {
    if (m_marker) m_marker->setVisible(visible);
}

void RaceCar::UpdateOverheadTags() {
    if (!m_nameTag) return;
    // Off screen both tags are hidden. Back on screen, the distance test below shows the name tag
    // again, but the marker waits for SetMarkerVisible.
    if (!m_onScreen) {
        m_nameTag->setVisible(false);
        if (m_marker) m_marker->setVisible(false);
        return;
    }
    Game* game = Game::GetInstance();
    auto* scenes = dynamic_cast<zorvex::scene::CSceneManager*>(game ? game->GetSceneManager() : nullptr);
    zorvex::scene::ICameraSceneNode* camera = scenes ? scenes->getActiveCamera() : nullptr;
    vector3df forward(0.0f, 0.0f, 1.0f);
    if (camera) {
        forward = camera->getAbsoluteTransformation().getAxisZ();
        // The view direction is flattened to the ground plane so that the tags stay upright when
        // the camera looks up or down.
        forward.Y = 0.0f;
        forward.normalize();
    }
    const vector3df up(0.0f, 1.0f, 0.0f);
    // All tags share the camera's heading instead of each turning to face it. Looking along +Z,
    // this product gives (-1, 0, 0).
    const vector3df right = forward.crossProduct(up);

    RaceCar* player = GetRacer(-1);
    ISceneNode* playerNode = player ? player->GetSceneNode() : nullptr;
    if (!m_sceneNode || !playerNode) return;
    const vector3df here = m_sceneNode->getAbsolutePosition();
    const float d = playerNode->getAbsolutePosition().getDistanceFrom(here);
    const bool bigTags = uihost::UiScale() < 1.5f;

    // Grows from 0.02 at 10 units to 0.04 at 30, so distant names stay readable: 20 units gives
    // 0.03.
    float scale = d > 30.0f ? 0.04f : d < 10.0f ? kTagNearScale : kTagNearScale + (d - 10.0f) / 20.0f * 0.02f;
    int alpha = 0;
    // Fully opaque up to 60 units, then fading out by 100: at 80 the opacity is 127. From 100 on
    // the tag is hidden altogether.
    if (d < 60.0f) {
        alpha = 255;
    } else if (d < 100.0f) {
        alpha = static_cast<int>(255.0f * (1.0f - (d - 60.0f) / 40.0f));
    }
    m_nameTag->setVisible(d < 100.0f);
    const zorvex::video::SColor tint = m_nameTag->GetColor();
    m_nameTag->SetColor(zorvex::video::SColor(static_cast<zorvex::u32>(alpha), tint.getRed(), tint.getGreen(),
                                              tint.getBlue()));
    float tagScale = scale;
    float tagHeight = 2.0f;
    // At a small interface scale the tags are drawn 2.5 times larger and placed lower.
    if (bigTags) {
        tagScale *= 2.5f;
        tagHeight = 0.8f;
    }
    const vector3df tagAt = here + vector3df(0.0f, tagHeight, 0.0f);
    // The scale follows the distance to the player's car, not to the view: a
    // car close behind the player passes right under the camera, where its
    // tag would fill the screen. Nearer to the camera than
    // kTagNearViewDistance the tag shrinks with its distance to the camera,
    // so it never shows larger than the nearest tag at that distance.
    if (camera) {
        // For big tags seen from 5 units this allows 0.05 * 5 / 10 = 0.025. From 20 units the
        // limit is 0.1, so the 0.075 of a car 20 units from the player is kept.
        const float nearScale = kTagNearScale * (bigTags ? 2.5f : 1.0f);
        const float view = camera->getAbsolutePosition().getDistanceFrom(tagAt);
        tagScale = std::min(tagScale, nearScale * view / kTagNearViewDistance);
    }
    // An absolute transformation is used because the tag is a child of the car's node and would
    // otherwise tilt and turn with it.
    m_nameTag->setAbsoluteTransformation(Billboard(tagAt, right, up, forward, tagScale));

    if (m_marker) {
        float markerScale = 0.04f, lift = 0.5f;
        // Size and lift grow together between 10 and 30 units. At 20 units the scale is 0.03 and
        // the lift 0.25, giving a height of 3.75, or scale 0.075 and height 1.65 with big tags.
        // The lift keeps the marker clear of the growing name below it.
        if (d < 10.0f) {
            markerScale = 0.02f;
            lift = 0.0f;
        } else if (d <= 30.0f) {
            markerScale = 0.02f + (d - 10.0f) / 20.0f * 0.02f;
            lift = (d - 10.0f) / 20.0f * 0.5f;
        }
        float height = 3.5f + lift;
        if (bigTags) {
            markerScale *= 2.5f;
            height = lift + 1.4f;
        }
        m_marker->setAbsoluteTransformation(
            Billboard(here + vector3df(0.0f, height, 0.0f), right, up, forward, markerScale));
    }
}
