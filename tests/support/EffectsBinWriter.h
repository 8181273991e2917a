#pragma once
// Writes the particle effect library "Particles/effects.bin": a
// little-endian index of effect names and record offsets, then the
// big-endian record block (one record per effect: its name and its emitter
// node records with their shape, tracks and affectors).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Big-endian encoding of the record block.
class BigEndianBytes {
public:
    BigEndianBytes& u8(std::uint8_t v);
    BigEndianBytes& s16(std::int16_t v);
    BigEndianBytes& u32(std::uint32_t v);
    BigEndianBytes& f32(float v);
    // A 32-bit length, then the bytes.
    BigEndianBytes& string32(const std::string& text);
    // A 16-bit length, then the bytes.
    BigEndianBytes& string16(const std::string& text);
    BigEndianBytes& raw(const std::vector<std::uint8_t>& bytes);
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// An affector entry: its kind and body.
struct EffectsBinAffector {
    std::uint32_t kind = 0;
    std::vector<std::uint8_t> body;

    static EffectsBinAffector Attraction(std::array<float, 3> point, float speed, bool attract, bool axisX, bool axisY,
                                         bool axisZ);
    // Window in percent of the life.
    static EffectsBinAffector Force(std::array<float, 3> force, std::int32_t startPercent, std::int32_t endPercent);
    static EffectsBinAffector Orbit(std::array<float, 3> centre, std::array<float, 3> minSpeed,
                                    std::array<float, 3> maxSpeed, std::int32_t startPercent, std::int32_t endPercent);
    static EffectsBinAffector Rotation(std::int32_t minSpeed, std::int32_t maxSpeed, std::int32_t startPercent,
                                       std::int32_t endPercent);
    // A kind with no body (kinds outside 1 to 4 have none).
    static EffectsBinAffector Bare(std::uint32_t kind);
};

template <class Value>
struct EffectsBinKey {
    float time = 0.f;
    Value value{};
};

// One emitter node record; the defaults make a small endless box emitter.
struct EffectsBinNode {
    std::string name = "emitter";
    std::string materialFile;
    std::string materialEffect = "Unlit Textured Blend";
    std::string texture = "particle.tga";
    // 0 point, 1 box, 2 sphere, 3 ring, 4 cylinder; the body's floats in
    // file order (3, 6, 5, 5 and 6 of them).
    std::uint32_t shapeKind = 1;
    std::vector<float> shapeBody = {0.f, 0.f, 0.f, 1.f, 1.f, 1.f};
    bool worldSpace = true;
    std::array<float, 3> direction = {0.f, 0.01f, 0.f};
    std::uint32_t speedVariation = 0;
    std::uint32_t minParticlesPerSecond = 10;
    std::uint32_t maxParticlesPerSecond = 10;
    std::uint32_t minEmitDuration = 0xFFFFFFFFu;
    std::uint32_t maxEmitDuration = 0xFFFFFFFFu;
    std::uint32_t minRestartDelay = 0xFFFFFFFFu;
    std::uint32_t maxRestartDelay = 0xFFFFFFFFu;
    std::uint32_t startDelay = 0;
    std::uint32_t maxAngleXZ = 0;
    std::uint32_t maxAngleYZ = 0;
    std::uint32_t maxAngleXY = 0;
    bool spreadAlongMotion = false;
    std::int8_t quadMode = 1;
    float startWidth = 1.f;
    float startHeight = 1.f;
    std::uint32_t sizeVariation = 0;
    // 0xAARRGGBB.
    std::uint32_t minStartColor = 0xFFFFFFFFu;
    std::uint32_t maxStartColor = 0xFFFFFFFFu;
    std::uint32_t minLife = 1000;
    std::uint32_t maxLife = 1000;
    std::int32_t minAngle = 0;
    std::int32_t maxAngle = 0;
    std::array<float, 6> texCoords = {0.f, 0.f, 1.f, 1.f, 1.f, 0.f};
    bool alignToScreenMotion = false;
    std::uint32_t renderingLayer = 0;
    // Tracks are written when present; colour (r, g, b, a from 0 to 255),
    // size (width, height), velocity (x, y, z).
    bool hasColorTrack = false;
    std::vector<EffectsBinKey<std::array<float, 4>>> colorKeys;
    bool hasSizeTrack = false;
    std::vector<EffectsBinKey<std::array<float, 2>>> sizeKeys;
    bool hasVelocityTrack = false;
    std::vector<EffectsBinKey<std::array<float, 3>>> velocityKeys;
    std::vector<EffectsBinAffector> affectors;

    std::vector<std::uint8_t> record() const;
};

class EffectsBinWriter {
public:
    static constexpr std::uint32_t kVersion = 0x00020007;

    EffectsBinWriter& version(std::uint32_t v) {
        m_version = v;
        return *this;
    }
    // An effect record named `name` (index and record) with these nodes.
    EffectsBinWriter& effect(const std::string& name, const std::vector<EffectsBinNode>& nodes);
    // An index entry named `name` whose record is given whole.
    EffectsBinWriter& rawEffect(const std::string& name, const std::vector<std::uint8_t>& record);

    std::vector<std::uint8_t> bytes() const;
    bool writeTo(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::uint32_t offset;
    };
    std::uint32_t m_version = kVersion;
    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_block;
};

// The game's sample library: "service_smoke", "service_dust", "wheel_smoke",
// "sparks_bike", "engine_smoke", "NOS", "NOS_Muzzle3", "damage_part", "Rain"
// and "Snow", drawn with the built-in materials and the textures of
// SampleParticleTextureNames.
std::vector<std::uint8_t> SampleEffectsBin();
// The textures the sample library names ("particleTextures.zip").
std::vector<std::string> SampleParticleTextureNames();

} // namespace testsupport
