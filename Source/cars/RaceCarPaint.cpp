// The race car's body paint: finding the body texture, shader paint (mask
// and two colours for the renderer) or image paint (the car's own copy of
// the body texture, recoloured through the mask on the processor), and the
// custom decals of the local player's car.
#include "cars/RaceCar.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "application/Game.h"
#include "cars/CarPaint.h"
#include "data/CarDataFile.h"
#include "world/GameScene.h"
#include "world/SceneUtils.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/STextureDesc.h"

using zorvex::core::vector3df;
using zorvex::video::ITexture;

namespace {

// Paints the car body in one of two ways, chosen by m_setup[kShaderPaint]: colours and a mask
// handed to the material, or pixels recoloured on the processor. SetupPaint must run first, since
// it finds the body texture and stores the image names the later steps load from. For image paint
// SetColours then runs the whole chain: CopyBodyBase fills m_paintBase, RecolourBody tints it,
// pending decals are prepared, and EndPaint uploads the result and frees the buffer. Decal layers
// are blended only during the upload, over the recoloured base.
constexpr zorvex::u16 kNoParameter = 0xFFFF;
// The per-car body texture's pixel format (32-bit 0xAARRGGBB).
constexpr zorvex::u32 kBodyTextureFormat = 13;

Game* TheGame() { return Game::GetInstance(); }

zorvex::video::CTextureManager* Textures() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    return driver ? driver->getTextureManager() : nullptr;
}

// Profiling hooks around a stretch of the paint work; they record nothing.
void BeginProfileSection(const char*) {}
void EndProfileSection(const char*) {}

// The driver paints cars (the OpenGL driver; the null and recording drivers do not).
bool DriverPaints() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    return driver && driver->getDriverType() != 0;
}

boost::intrusive_ptr<ITexture> DiffuseTexture(zorvex::video::CMaterial& material) {
    boost::intrusive_ptr<ITexture> texture;
    const zorvex::u16 id = material.getParameterID("DiffSampler");
    // A material without this sampler gives an empty pointer, which the callers test for.
    if (id != kNoParameter) material.getParameter(id, 0, texture);
    return texture;
}

// The name up to its first "_Body", then the ending.
std::string SiblingName(const std::string& bodyName, const char* ending) {
    // "abc_Body.tga" with "_Mask.tga" gives "abc_Mask.tga". If "_Body" does not occur, the whole
    // name is kept and the ending is added after it.
    const std::size_t at = bodyName.find("_Body");
    return bodyName.substr(0, at) + ending;
}

// Maps bytes to the range 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
vector3df ColourVector(const std::uint8_t rgb[3]) { return vector3df(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f); }

// The value is packed as 0xRRGGBB: 0x336699 gives 0x33, 0x66, 0x99. The casts cut off whatever
// lies above each byte.
void StoreColour(int value, std::uint8_t out[3]) {
    out[0] = static_cast<std::uint8_t>(value >> 16);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value);
}

// The texture's top level, read and write, copied from `bytes`; then
// uploaded and its client copy given up.
void UploadPixels(const boost::intrusive_ptr<ITexture>& texture, const std::vector<std::uint8_t>& bytes,
                  const std::function<void(std::uint32_t*)>& more) {
    if (!texture) return;
    // If the map fails, the copy and the extra drawing are skipped, but the upload below still
    // runs.
    if (auto* pixels = static_cast<std::uint8_t*>(texture->map(5, 0, 0))) {
        const std::size_t size = static_cast<std::size_t>(RaceCar::GetBodyTextureSize(texture.get()));
        // Copies no more than the smaller of the two sizes, so neither the texture nor the buffer
        // is overrun.
        std::memcpy(pixels, bytes.data(), std::min(size, bytes.size()));
        // The callback draws on the mapped pixels after the copy, so its changes lie on top of the
        // base and do not alter `bytes`.
        if (more) more(reinterpret_cast<std::uint32_t*>(pixels));
        texture->unmap();
    }
    const bool onlyLevel0 = texture->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0);
    // Binding has to come before setData with null, which gives up the client pixels the upload
    // needs.
    texture->bind(false);
    texture->setData(nullptr, true, onlyLevel0);
}

} // namespace

boost::intrusive_ptr<ITexture> GetTextureByName(zorvex::video::CTextureManager* textures, const char* name) {
    return textures && name ? textures->getTexture(name) : nullptr;
}

int RaceCar::GetBodyTextureSize(const ITexture* texture) { return GetTextureDataSize(texture); }

// ---- set-up ---------------------------------------------------------------------------------

bool RaceCar::SetupPaint(int racerIndex) {
    zorvex::video::CTextureManager* textures = Textures();
    if (!DriverPaints()) {
        if (!m_bodyTexture && textures) m_bodyTexture = textures->getTexture("Effects/Fake.tga");
        return true;
    }
    m_bodyTexture = nullptr;
    std::string bodyName;
    if (zorvex::scene::IMesh* mesh = NodeMesh(m_parts[kPartBody])) {
        // The search ends at the first mesh buffer whose diffuse texture name contains "_Body",
        // matched with exact case.
        for (zorvex::u32 i = 0; i < mesh->getMeshBufferCount() && !m_bodyTexture; ++i) {
            boost::intrusive_ptr<zorvex::video::CMaterial> material = mesh->getMaterial(i);
            if (!material) continue;
            boost::intrusive_ptr<ITexture> texture = DiffuseTexture(*material);
            if (texture && texture->getName().find("_Body") != std::string::npos) {
                m_bodyTexture = texture;
                bodyName = texture->getName();
            }
        }
    }
    m_bodyTextureName = bodyName;
    if (m_setup[kShaderPaint]) {
        m_maskTextureName = SiblingName(bodyName, "_Mask.tga");
        boost::intrusive_ptr<ITexture> mask = GetTextureByName(textures, m_maskTextureName.c_str());
        // The mask may be missing; the parameters are then set with a null mask.
        if (mask) SetTextureFilters(mask.get(), 0, 0);
        const vector3df a = ColourVector(m_colour1), b = ColourVector(m_colour2);
        SetPaintMaskParams(NodeMesh(m_parts[kPartBody]), mask.get(), a, b);
        SetPaintMaskParams(NodeMesh(m_parts[kPartWindows]), mask.get(), a, b);
        if (zorvex::scene::IMesh* windows = NodeMesh(m_parts[kPartWindows])) {
            for (zorvex::u32 i = 0; i < windows->getMeshBufferCount(); ++i) {
                boost::intrusive_ptr<zorvex::video::CMaterial> material = windows->getMaterial(i);
                boost::intrusive_ptr<ITexture> texture = material ? DiffuseTexture(*material) : nullptr;
                if (!texture) continue;
                // The name is compared in upper case, so "_window" and "_Window" both match. The
                // lambda takes an unsigned char because toupper is undefined for negative values.
                std::string upper = texture->getName();
                std::transform(upper.begin(), upper.end(), upper.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                if (upper.find("_WINDOW") != std::string::npos) {
                    m_setup[kHasWindowTexture] = 1;
                    break;
                }
            }
        }
    } else {
        m_maskTextureName = SiblingName(bodyName, "_mask.NOPVR.tga");
        // Image paint writes into the texture, so the car needs a copy of its own; otherwise cars
        // sharing the model's texture would share its colours too. If a condition fails,
        // m_bodyTexture stays the one found above.
        if (m_modelResourceLoaded && m_bodyTexture && textures) {
            zorvex::video::STextureDesc desc;
            desc.PixelFormat = kBodyTextureFormat;
            desc.Size = m_bodyTexture->getSize();
            // The racer index keeps the names apart: "abc_Body.tga" for racer 2 becomes
            // "abc_Body.tga2". m_bodyTextureName keeps the plain name, because the source image is
            // loaded by it later.
            const std::string name = bodyName + std::to_string(racerIndex);
            boost::intrusive_ptr<ITexture> own = textures->addTextureFromDesc(name.c_str(), desc, true);
            if (own) {
                own->setData(nullptr, true, m_bodyTexture->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0));
                // The old texture is what the replacement searches for, so m_bodyTexture may
                // change only afterwards.
                zorvex::scene::ReplaceDiffuseTexture(m_sceneNode, m_bodyTexture.get(), own);
                m_bodyTexture = own;
            }
        }
    }
    // Technique 0 goes to the local player's car and to a car with id -1, technique 1 to the
    // others.
    SetMaterialTechnique(GetId() == -1 || IsLocalPlayer() ? 0 : 1);
    return true;
}

// Only image paint creates a per-car texture, but the removal is tried whenever the model resource
// was loaded.
void RaceCar::ReleaseBodyTexture() {
    // The texture manager keeps a texture that something else still holds.
    if (m_modelResourceLoaded && m_bodyTexture) {
        if (zorvex::video::CTextureManager* textures = Textures()) {
            // The member is cleared while a local pointer keeps the texture alive, so during
            // removal the car itself holds just this one reference.
            boost::intrusive_ptr<ITexture> texture = m_bodyTexture;
            m_bodyTexture = nullptr;
            textures->removeTexture(texture);
        }
    }
    m_bodyTexture = nullptr;
}

// Reads the colours from the car data and repaints at once. Without car data the previous colours
// stay and are applied again.
void RaceCar::SetColours(int colourIndex) {
    Game* game = TheGame();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    if (cars) {
        // The first two colours are stored in pairs and the third in a run of its own: index 3
        // reads values 23, 24 and 40.
        StoreColour(cars->GetCarValue(m_modelIndex, 17 + 2 * colourIndex), m_colour1);
        StoreColour(cars->GetCarValue(m_modelIndex, 18 + 2 * colourIndex), m_colour2);
        StoreColour(cars->GetCarValue(m_modelIndex, 37 + colourIndex), m_colour3);
    }
    m_colour3f = zorvex::video::SColorf(m_colour3[0] / 255.0f, m_colour3[1] / 255.0f, m_colour3[2] / 255.0f, 1.0f);

    // The light owner is shared through the scene, so only the local player's car or one with id
    // -1 sets its colour.
    if (GetId() == -1 || IsLocalPlayer()) {
        GameScene* scene = game ? game->GetScene() : nullptr;
        auto* light = scene ? dynamic_cast<zorvex::scene::CLightSceneNode*>(scene->GetCarLightOwner()) : nullptr;
        if (light && light->getLight())
            light->getLight()->DiffuseColor = zorvex::video::SColorf(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1.0f);
    }
    // A driver that cannot paint gets neither paint nor the new specular colour.
    if (!DriverPaints()) return;
    {
        if (m_setup[kShaderPaint]) {
            // Only the colours are new here; the mask itself was handed over in SetupPaint.
            SetPaintMaskParams(NodeMesh(m_parts[kPartBody]), nullptr, ColourVector(m_colour1), ColourVector(m_colour2));
        } else {
            // Creates the m_paintBase buffer that RecolourBody writes into, so it has to come
            // first.
            CopyBodyBase();
            const std::uint8_t colours[6] = {m_colour1[0], m_colour1[1], m_colour1[2],
                                             m_colour2[0], m_colour2[1], m_colour2[2]};
            RecolourBody(colours);
            // Custom paint is applied once per request, and clearing the pending flag ends it.
            // SetPaintIndex must come before ApplyDecalGroup, which takes its group from
            // m_paintIndex. FreePaintData keeps the layers, because EndPaint still blends them.
            if (game && game->IsCustomPaintPending() && IsLocalPlayer()) {
                LoadPaintData();
                SetPaintIndex(2);
                ApplyDecalGroup(2, 0, 0);
                FreePaintData();
                game->SetCustomPaintPending(false);
            }
            BeginProfileSection("endCarBodyCustom");
            EndPaint();
            EndProfileSection("endCarBodyCustom");
        }
    }
    ApplySpecularColor();
}

// ---- image paint ----------------------------------------------------------------------------

void RaceCar::CopyBodyBase() {
    if (m_setup[kShaderPaint]) return;
    for (PaintSlot& slot : m_paintSlots) slot.id = 255;
    const int size = GetBodyTextureSize(m_bodyTexture.get());
    PaintImage body;
    if (m_tgaLoader) body.Load(m_bodyTextureName, *m_tgaLoader);
    // The buffer starts as zeros, so a missing or shorter image leaves the rest zero. The max
    // keeps a negative size from turning into a huge unsigned one.
    m_paintBase.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
    if (body.IsLoaded()) {
        const std::size_t bytes = static_cast<std::size_t>(body.GetImage()->getDataSize());
        std::memcpy(m_paintBase.data(), body.GetPixels(), std::min(bytes, m_paintBase.size()));
    }
}

// Reads the source pixels from a freshly loaded body image and writes to m_paintBase, so a new
// colour never builds on an earlier tint.
void RaceCar::RecolourBody(const std::uint8_t colours[6]) {
    if (m_setup[kShaderPaint] || !m_tgaLoader) return;
    PaintImage mask, body;
    mask.Load(m_maskTextureName, *m_tgaLoader);
    body.Load(m_bodyTextureName, *m_tgaLoader);
    // The pixel loop expects four bytes per body pixel and three per mask pixel; with other
    // formats the base stays as CopyBodyBase left it.
    if (!mask.IsLoaded() || !body.IsLoaded() || body.GetBytesPerPixel() != 4 || mask.GetBytesPerPixel() != 3) return;
    // Only the pixels all three hold.
    const std::size_t count = std::min({m_paintBase.size() / 4,
                                        static_cast<std::size_t>(body.GetWidth()) * body.GetHeight(),
                                        static_cast<std::size_t>(mask.GetWidth()) * mask.GetHeight()});
    carpaint::RecolourPixels(reinterpret_cast<std::uint32_t*>(m_paintBase.data()),
                             reinterpret_cast<const std::uint32_t*>(body.GetPixels()), mask.GetPixels(), count, colours);
}

// Each call starts again from m_paintBase and draws layers first to last, both included, over it
// in the mapped texture. Repeated calls therefore do not pile decals on top of each other.
void RaceCar::BlendDecalLayers(int group, int first, int last) {
    if (m_setup[kShaderPaint] || !m_bodyTexture || !m_tgaLoader) return;
    if (group < 0 || group >= static_cast<int>(m_decalLayers.size())) return;
    PaintImage mask;
    mask.Load(m_maskTextureName, *m_tgaLoader);
    const int width = static_cast<int>(m_bodyTexture->getSize().Width);
    const int height = static_cast<int>(m_bodyTexture->getSize().Height);
    const std::vector<DecalLayer>& layers = m_decalLayers[static_cast<std::size_t>(group)];
    UploadPixels(m_bodyTexture, m_paintBase, [&](std::uint32_t* pixels) {
        // A negative first is raised to 0, and last may lie beyond the group's end.
        for (int i = std::max(first, 0); i <= last && i < static_cast<int>(layers.size()); ++i) {
            const DecalLayer& layer = layers[static_cast<std::size_t>(i)];
            // Ends the whole pass, not just this layer: those after it are not drawn either.
            if (!layer.slot || layer.slot->outOfBounds) break;
            PaintRect target, source;
            layer.ClipToTexture(m_bodyTexture.get(), target, source);
            carpaint::BlendLayer(layer, target, source, pixels, width, height, mask);
        }
    });
}

void RaceCar::BlendAllDecalLayers(int group) {
    if (group < 0 || group >= static_cast<int>(m_decalLayers.size())) return;
    // Layer 0 is left out, as in ApplyDecalGroup. A group with a single layer gives the range 1 to
    // 0, so no layer is drawn but the base is still uploaded.
    BlendDecalLayers(group, 1, static_cast<int>(m_decalLayers[static_cast<std::size_t>(group)].size()) - 1);
}

void RaceCar::UploadBody() {
    // An index of -1 means no decal group is chosen; the recoloured base then goes up alone.
    if (!m_decalLayers.empty() && m_paintIndex != -1) {
        BlendAllDecalLayers(m_paintIndex);
    } else if (!m_setup[kShaderPaint]) {
        UploadPixels(m_bodyTexture, m_paintBase, nullptr);
    }
}

// Afterwards m_paintBase is empty, so another repaint has to begin with CopyBodyBase, as
// SetColours does.
void RaceCar::EndPaint() {
    if (m_setup[kShaderPaint]) return;
    UploadBody();
    for (PaintSlot& slot : m_paintSlots) {
        slot.id = 255;
        slot.pixels.clear();
    }
    m_paintBase.clear();
    // clear alone keeps the memory reserved; this asks for it to be released.
    m_paintBase.shrink_to_fit();
}

// ---- custom decals --------------------------------------------------------------------------

void RaceCar::LoadPaintData() {
    if (m_setup[kShaderPaint]) return;
    // Old layers, decals and images go before the file is opened, so a car without a paint section
    // keeps none from an earlier load.
    m_decalLayers.clear();
    m_decals.clear();
    m_paintImages.Clear();
    Game* game = TheGame();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    zorvex::io::IReadFile* file = cars ? cars->OpenPaintSection(m_modelIndex) : nullptr;
    if (!file) {
        zorvex::core::logText("Car without a paint section: no custom decals", zorvex::ELL_WARNING);
        return;
    }
    carpaint::PaintData data;
    carpaint::ReadPaintSection(file, m_paintImages, data);
    file->drop();
    // The size comes from the last slot read, so it is passed on only when there was at least one
    // decal.
    if (game && game->IsDecalSizeStored() && !data.decals.empty())
        game->SetCustomDecalSize(data.lastSlotWidth, data.lastSlotHeight);
    // Moving the vectors keeps the layers' slot pointers valid.
    m_decals = std::move(data.decals);
    m_paintRecords = std::move(data.records);
    m_decalGroups = std::move(data.groups);
    m_decalLayers = std::move(data.layers);
}

// Drops only the groups and records. The layers, and the decals their slot pointers refer to, must
// last until the upload.
void RaceCar::FreePaintData() {
    if (m_setup[kShaderPaint]) return;
    m_decalGroups.clear();
    m_paintRecords.clear();
}

// Prepares every layer of the current group except layer 0, each shifted by the same offset. Mode
// -1 or an index outside the loaded groups does nothing.
void RaceCar::ApplyDecalGroup(int mode, int ox, int oy) {
    if (mode == -1 || m_paintIndex < 0 || m_paintIndex >= static_cast<int>(m_decalLayers.size())) return;
    const int count = static_cast<int>(m_decalLayers[static_cast<std::size_t>(m_paintIndex)].size());
    for (int i = 1; i < count; ++i) ApplyDecal(m_paintIndex, i, mode, ox, oy);
}

// Prepares one layer's pixels without touching the texture; they show only once BlendDecalLayers
// draws them. Bad indices and a layer that cannot be prepared end the call early.
void RaceCar::ApplyDecal(int group, int layerIndex, int mode, int ox, int oy) {
    if (!m_tgaLoader || group < 0 || group >= static_cast<int>(m_decalLayers.size())) return;
    std::vector<DecalLayer>& layers = m_decalLayers[static_cast<std::size_t>(group)];
    if (layerIndex < 0 || layerIndex >= static_cast<int>(layers.size())) return;
    DecalLayer& layer = layers[static_cast<std::size_t>(layerIndex)];
    if (!carpaint::PrepareLayer(layer, m_paintImages, *m_tgaLoader, ox, oy)) return;
    PaintRect target, source;
    layer.ClipToTexture(m_bodyTexture.get(), target, source);
    PaintImage body;
    body.Load(m_bodyTextureName, *m_tgaLoader);
    Game* game = TheGame();
    // Mode 2 fills the layer from the game's custom decal texture. If that is absent, not four
    // bytes per pixel or cannot be mapped, the layer keeps what PrepareLayer gave it.
    if (mode == 2 && game) {
        const boost::intrusive_ptr<ITexture>& custom = game->GetCustomDecalTexture();
        if (custom && GetTextureBytesPerPixel(custom.get()) == 4) {
            if (const auto* pixels = static_cast<const std::uint8_t*>(custom->map(5, 0, 0))) {
                carpaint::FillFromCustomDecal(layer, target, source, pixels, static_cast<int>(custom->getSize().Width),
                                              static_cast<int>(custom->getSize().Height));
                custom->unmap();
            }
        }
    }
    // Shading comes after the custom fill, so it applies to the final decal pixels, and it runs
    // for other modes as well.
    carpaint::ShadeLayer(layer, target, source, body);
}
