/*
 * Ties shader parameters to plain fields of each effect and copies the fields into the material.
 * Init takes the material and empties the table; each AddParameter then sets a field to its
 * starting value, looks up the parameter's id once and records the field's address. Code can
 * change the fields freely between sends, and SendParameters passes on their current values in the
 * order they were added. CreatePostEffect and GetPostEffectMaterialName map the same kind number
 * to the object and to the material it needs.
 */
#include "render/PostEffect.h"

#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/ITexture.h"

using namespace zorvex;

namespace {
// Stands for a name the material does not have, and also for the case of no material at all; such
// entries stay in the table but are never sent.
constexpr u16 kNoParameter = 0xFFFF;
constexpr u32 kRepeat = 0;
constexpr u32 kClampToEdge = 2;
constexpr u32 kLinear = 1;
} // namespace

void PostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    m_material = material;
    // Lets Init run again with another material without leaving ids of the old one or double
    // entries.
    m_parameters.clear();
    m_textureMatrixId = m_material ? m_material->getParameterID("TextureMatrix0", 0) : kNoParameter;
}

// Only the field is set here; the material gets the value at the next send. The table keeps the
// field's address, so the field must live as long as the entry, and a copied effect's table would
// still point into the original.
void PostEffect::AddParameter(const char* name, f32& value, f32 initial) {
    value = initial;
    m_parameters.push_back({name, Parameter::Type::Float, &value,
                            m_material ? m_material->getParameterID(name, 0) : kNoParameter});
}

void PostEffect::AddParameter(const char* name, video::SColorf& value, const video::SColorf& initial) {
    value = initial;
    // The type tag must match the field's real type, because SendParameter casts the untyped
    // pointer by this tag alone.
    m_parameters.push_back({name, Parameter::Type::Colour, &value,
                            m_material ? m_material->getParameterID(name, 0) : kNoParameter});
}

void PostEffect::AddParameter(const char* name, core::vector3df& value, const core::vector3df& initial) {
    value = initial;
    m_parameters.push_back({name, Parameter::Type::Vector, &value,
                            m_material ? m_material->getParameterID(name, 0) : kNoParameter});
}

void PostEffect::BindExtraTexture(const char* fileName, u32 wrap) {
    // The driver is reached through the material, so PostEffect::Init has to run before this.
    if (!m_material) return;
    video::IVideoDriver* driver = m_material->getDriver();
    video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures) return;
    boost::intrusive_ptr<video::ITexture> texture = textures->getTexture(fileName);
    if (texture) {
        texture->setMinFilter(kLinear);
        texture->setMagFilter(kLinear);
        texture->setWrapU(wrap);
        texture->setWrapV(wrap);
        texture->setWrapW(wrap);
    }
    const u16 id = m_material->getParameterID("texture1", 0);
    // A file that does not load still gets here, and then a null texture is set on "texture1".
    if (id != kNoParameter) m_material->setParameter(id, 0, texture);
}

// The value comes separately from the entry so that a caller can send a changed copy, as
// FilterPostEffect::Update does, without touching the field. It must point at the type named by
// the entry.
void PostEffect::SendParameter(const Parameter& parameter, const void* value) const {
    if (!m_material || parameter.id == kNoParameter) return;
    switch (parameter.type) {
    case Parameter::Type::Float:
        m_material->setParameter(parameter.id, 0, *static_cast<const f32*>(value));
        break;
    case Parameter::Type::Colour:
        m_material->setParameterCvt(parameter.id, 0, *static_cast<const video::SColorf*>(value));
        break;
    case Parameter::Type::Vector:
        m_material->setParameter(parameter.id, 0, *static_cast<const core::vector3df*>(value));
        break;
    }
}

void PostEffect::SendParameters() const {
    for (const Parameter& parameter : m_parameters) SendParameter(parameter, parameter.value);
}

void PhotoPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    AddParameter("offsetX", offsetX, 0.004f);
    AddParameter("offsetY", offsetY, 0.005f);
}

void BloomPostEffect::InitBloom(const boost::intrusive_ptr<video::CMaterial>& material, f32 offsetX, f32 offsetY) {
    // The base version is named on purpose: a plain Init call would reach BloomPostEffect::Init,
    // which calls this method again without end.
    PostEffect::Init(material);
    AddParameter("blurOffsetX", blurOffsetX, offsetX);
    AddParameter("blurOffsetY", blurOffsetY, offsetY);
    AddParameter("threshold", threshold, video::SColorf(0.6f, 0.5f, 0.4f, 0.f));
    AddParameter("bloomFactor", bloomFactor, video::SColorf(0.5f, 0.5f, 0.5f, 1.f));
    AddParameter("origFactor", origFactor, video::SColorf(1.f, 1.f, 1.f, 1.f));
}

void BloomPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    InitBloom(material, 0.008f, 0.01f);
}

void BloomHDPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    // Half the blur offsets of the plain bloom, 0.004 and 0.005 against 0.008 and 0.01; threshold
    // and factors are the same.
    InitBloom(material, 0.004f, 0.005f);
}

void FilterPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    AddParameter("offsetX", offsetX, 0.008f);
    AddParameter("offsetY", offsetY, 0.01f);
    // Not in the table, so the shader never gets it directly; it acts only through the weights
    // scaled in Update.
    strength = 1.f;
    AddParameter("offset", offset, 0.f);
    AddParameter("weight0", weight0, core::vector3df(0.f, 0.f, 0.f));
    AddParameter("weight1", weight1, core::vector3df(0.f, 1.f, 0.f));
    AddParameter("weight2", weight2, core::vector3df(0.f, 0.f, 0.f));
}

void FilterPostEffect::Update() {
    for (const Parameter& parameter : m_parameters) {
        if (parameter.type == Parameter::Type::Vector) {
            // Only the weights are scaled, and into a copy, so the factor does not build up over
            // frames. At strength 0.5, weight1 goes out as (0, 0.5, 0) while the field stays (0,
            // 1, 0).
            const core::vector3df scaled = *static_cast<const core::vector3df*>(parameter.value) * strength;
            SendParameter(parameter, &scaled);
        } else {
            SendParameter(parameter, parameter.value);
        }
    }
}

void FlashPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    // Sent as threshold first, then the two offsets.
    AddParameter("threshold", threshold, video::SColorf(0.f, 0.f, 0.f, 0.f));
    AddParameter("blurOffsetX", blurOffsetX, 0.004f);
    AddParameter("blurOffsetY", blurOffsetY, 0.005f);
    done = false;
}

void FlashPostEffect::Update() {
    SendParameters();
    // Init resets the flag, so it tells whether the present setup has been sent at least once.
    done = true;
}

void LensPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    // Clamping makes lookups beyond the edge take the border texels instead of wrapping round to
    // the opposite side.
    BindExtraTexture("sphere_normal.tga", kClampToEdge);
    AddParameter("scale", scale, -0.25f);
    AddParameter("uvScale", uvScale, 1.f);
    AddParameter("offsetX", offsetX, 0.03125f);
    AddParameter("offsetY", offsetY, 0.1875f);
}

void DepthOfFieldPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    AddParameter("scale", scale, 0.004f);
    AddParameter("focus", focus, 1.f);
}

void RadialBlurPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    AddParameter("center_x", center_x, 0.2031f);
    AddParameter("center_y", center_y, 0.2422f);
    AddParameter("scale", scale, 0.00358f);
}

void RadialBlurMapPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    BindExtraTexture("blur_map.tga", kClampToEdge);
    AddParameter("center_x", center_x, 0.5f);
    AddParameter("center_y", center_y, 0.23f);
    // Starts at 0, unlike the 0.00358 of the kind without a map, so the field has to be set before
    // a nonzero scale reaches the shader.
    AddParameter("scale", scale, 0.f);
}

void GreyScaleNoisePostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    // Repeat wrapping keeps the pattern going when coordinates leave the 0 to 1 range: 1.25 reads
    // the same place as 0.25.
    BindExtraTexture("noise_filter.tga", kRepeat);
    AddParameter("offsetX", offsetX, 0.f);
    AddParameter("offsetY", offsetY, 0.f);
    AddParameter("weight", weight, 0.3f);
}

void NoisePostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    // Same texture and starting values as the grey-scale kind; the two are told apart by their
    // material names.
    BindExtraTexture("noise_filter.tga", kRepeat);
    AddParameter("offsetX", offsetX, 0.f);
    AddParameter("offsetY", offsetY, 0.f);
    AddParameter("weight", weight, 0.3f);
}

void RainPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    // No parameters are added, so SendParameters has nothing to send for this effect.
    BindExtraTexture("rain_normal.tga", kRepeat);
}

void HeatPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    BindExtraTexture("heat_normal.tga", kRepeat);
    AddParameter("speed", speed, 0.01f);
    AddParameter("scale", scale, -0.25f);
}

// Shared by the three weighted kinds. The five numbers are all floats in the order they are added,
// so a swapped pair would compile without a warning.
void GreyWeightPostEffect::InitWeights(const boost::intrusive_ptr<video::CMaterial>& material, f32 grey, f32 r, f32 g,
                                       f32 b, f32 white) {
    PostEffect::Init(material);
    AddParameter("greyWeight", greyWeight, grey);
    AddParameter("rWeight", rWeight, r);
    AddParameter("gWeight", gWeight, g);
    AddParameter("bWeight", bWeight, b);
    AddParameter("whiteInputIntensity", whiteInputIntensity, white);
}

void DesaturatePostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    InitWeights(material, 0.66f, 0.055f, 0.055f, 0.055f, 1.5f);
}

void BrightDesaturatePostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    // Uses the same "Desaturate" material as kind 14 and differs from it only in these numbers.
    InitWeights(material, 0.66f, 0.1f, 0.1f, 0.1f, 1.8f);
}

void AdrenalinePostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    InitWeights(material, 0.199f, 0.375f, 0.73046875f, 1.f, 0.42968f);
}

void IntensityPostEffect::Init(const boost::intrusive_ptr<video::CMaterial>& material) {
    PostEffect::Init(material);
    AddParameter("whiteInputIntensity", whiteInputIntensity, 1.f);
}

const char* GetPostEffectMaterialName(int id) {
    // The position in the list is the kind number and must stay in step with the switch in
    // CreatePostEffect: 9 is "RadialBlurMap" here and RadialBlurMapPostEffect there. Kinds 14 and
    // 15 share one name.
    static const char* const kNames[kPostEffectKindCount] = {
        "Null",  "Photo",          "Bloom", "BloomHD", "Filter", "Flash",      "Lens",       "DepthOfField",
        "RadialBlur", "RadialBlurMap", "GreyScaleNoise", "Noise", "Rain", "Heat", "Desaturate", "Desaturate",
        "Adrenaline", "Intensity"};
    // The range is tested before the list is read, so -1 or the count itself gives null.
    return id >= 0 && id < kPostEffectKindCount ? kNames[id] : nullptr;
}

// The object comes back without a material or parameters; its Init still has to be called with
// one. Numbers outside 0 to 17 give null.
std::unique_ptr<PostEffect> CreatePostEffect(int id) {
    switch (id) {
    case 0: return std::make_unique<NullPostEffect>();
    case 1: return std::make_unique<PhotoPostEffect>();
    case 2: return std::make_unique<BloomPostEffect>();
    case 3: return std::make_unique<BloomHDPostEffect>();
    case 4: return std::make_unique<FilterPostEffect>();
    case 5: return std::make_unique<FlashPostEffect>();
    case 6: return std::make_unique<LensPostEffect>();
    case 7: return std::make_unique<DepthOfFieldPostEffect>();
    case 8: return std::make_unique<RadialBlurPostEffect>();
    case 9: return std::make_unique<RadialBlurMapPostEffect>();
    case 10: return std::make_unique<GreyScaleNoisePostEffect>();
    case 11: return std::make_unique<NoisePostEffect>();
    case 12: return std::make_unique<RainPostEffect>();
    case 13: return std::make_unique<HeatPostEffect>();
    case 14: return std::make_unique<DesaturatePostEffect>();
    case 15: return std::make_unique<BrightDesaturatePostEffect>();
    case 16: return std::make_unique<AdrenalinePostEffect>();
    case 17: return std::make_unique<IntensityPostEffect>();
    default: return nullptr;
    }
}
