#pragma once
// The race's full-screen post-effect kinds: one material of "PostEffect.bdae"
// that reads the captured race image through "texture0", plus the values of
// the material's tuning parameters, which callers may overwrite between
// frames and which the kind sends to its material once per drawn frame.
#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <vector>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/SColor.h"

class PostEffect {
public:
    // One tuning parameter: its name in the material, the member holding its
    // value and the id looked up at Init (0xFFFF when the material lacks it).
    struct Parameter {
        enum class Type { Float, Colour, Vector };
        const char* name = nullptr;
        Type type = Type::Float;
        void* value = nullptr;
        zorvex::u16 id = 0xFFFF;
    };

    PostEffect() = default;
    // Kinds are deleted through this base.
    virtual ~PostEffect() = default;
    PostEffect(const PostEffect&) = delete;
    PostEffect& operator=(const PostEffect&) = delete;

    // Stores the material (a fresh one of the kind's effect).
    virtual void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material);
    // Sends the parameter values to the material; once per drawn frame.
    virtual void Update() {}
    // The kind became the current one.
    virtual void OnActivate() {}
    // True: the frame is rendered into the manager's target.
    virtual bool IsCapturing() { return true; }

    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetMaterial() const { return m_material; }
    // The tuning parameters in the order they are sent.
    const std::vector<Parameter>& GetParameters() const { return m_parameters; }

protected:
    // Init helpers of the kinds: a value with its default, and the extra
    // texture bound to "texture1" with linear filters and the given wrap
    // (0 repeat, 2 clamp to edge).
    void AddParameter(const char* name, zorvex::f32& value, zorvex::f32 initial);
    void AddParameter(const char* name, zorvex::video::SColorf& value, const zorvex::video::SColorf& initial);
    void AddParameter(const char* name, zorvex::core::vector3df& value, const zorvex::core::vector3df& initial);
    void BindExtraTexture(const char* fileName, zorvex::u32 wrap);
    // Sends every parameter in table order; a kind may pass a replacement
    // for a value (the filter's weights scaled by its strength).
    void SendParameter(const Parameter& parameter, const void* value) const;
    void SendParameters() const;

    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    zorvex::core::CMatrix4<zorvex::f32> m_textureMatrix;
    zorvex::u16 m_textureMatrixId = 0xFFFF;
    std::vector<Parameter> m_parameters;
};

// A kind whose Update sends its parameters unchanged.
class TunedPostEffect : public PostEffect {
public:
    void Update() override { SendParameters(); }
};

class NullPostEffect : public PostEffect {};

class PhotoPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 offsetX = 0, offsetY = 0;
};

class BloomPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 blurOffsetX = 0, blurOffsetY = 0;
    zorvex::video::SColorf threshold, bloomFactor, origFactor;

protected:
    void InitBloom(const boost::intrusive_ptr<zorvex::video::CMaterial>& material, zorvex::f32 offsetX,
                   zorvex::f32 offsetY);
};

class BloomHDPostEffect : public BloomPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
};

class FilterPostEffect : public PostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    // The weights go out multiplied by strength; the stored ones stay.
    void Update() override;
    zorvex::f32 offsetX = 0, offsetY = 0;
    zorvex::f32 strength = 0;
    zorvex::f32 offset = 0;
    zorvex::core::vector3df weight0, weight1, weight2;
};

// Captures exactly one frame after each activation.
class FlashPostEffect : public PostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    void Update() override;
    void OnActivate() override { done = false; }
    bool IsCapturing() override { return !done; }
    zorvex::f32 blurOffsetX = 0, blurOffsetY = 0;
    zorvex::video::SColorf threshold;
    bool done = false;
};

class LensPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 scale = 0, uvScale = 0, offsetX = 0, offsetY = 0;
};

class DepthOfFieldPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 scale = 0, focus = 0;
};

class RadialBlurPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 center_x = 0, center_y = 0, scale = 0;
};

class RadialBlurMapPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 center_x = 0, center_y = 0, scale = 0;
};

class GreyScaleNoisePostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 offsetX = 0, offsetY = 0, weight = 0;
};

class NoisePostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 offsetX = 0, offsetY = 0, weight = 0;
};

class RainPostEffect : public PostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
};

class HeatPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 speed = 0, scale = 0;
};

// The grey-weight family: kinds 14, 15 and 16 differ only in defaults.
class GreyWeightPostEffect : public TunedPostEffect {
public:
    zorvex::f32 greyWeight = 0, rWeight = 0, gWeight = 0, bWeight = 0, whiteInputIntensity = 0;

protected:
    void InitWeights(const boost::intrusive_ptr<zorvex::video::CMaterial>& material, zorvex::f32 grey, zorvex::f32 r,
                     zorvex::f32 g, zorvex::f32 b, zorvex::f32 white);
};

class DesaturatePostEffect : public GreyWeightPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
};

class BrightDesaturatePostEffect : public GreyWeightPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
};

class AdrenalinePostEffect : public GreyWeightPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
};

class IntensityPostEffect : public TunedPostEffect {
public:
    void Init(const boost::intrusive_ptr<zorvex::video::CMaterial>& material) override;
    zorvex::f32 whiteInputIntensity = 0;
};

// The number of kinds, the effect name of a kind in "PostEffect.bdae" (null
// outside 0 to 17) and a new object of a kind (null outside 0 to 17).
constexpr int kPostEffectKindCount = 18;
const char* GetPostEffectMaterialName(int id);
std::unique_ptr<PostEffect> CreatePostEffect(int id);
