/*
 * Builds the bytes of a particle effects file in memory, and a small sample library in that form.
 * Two byte orders meet here: a node's record is written big-endian through BigEndianBytes, while
 * the container around the records is little-endian. Each effect's nodes are flattened into one
 * record, the record is appended to a shared block, and its name and offset are kept for the table
 * that bytes() puts in front of the block. The sample functions fill nodes from a few templates,
 * adjust them, and hand them to the writer.
 */
#include "support/EffectsBinWriter.h"
#include "support/TestSupport.h"

#include <cstring>

namespace testsupport {

BigEndianBytes& BigEndianBytes::u8(std::uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}

// Goes through the unsigned type so that the shift works on the plain bit pattern: -2 becomes
// 0xFFFE and is stored as FF FE.
BigEndianBytes& BigEndianBytes::s16(std::int16_t v) {
    const auto u = std::uint16_t(v);
    m_bytes.push_back(std::uint8_t(u >> 8));
    m_bytes.push_back(std::uint8_t(u));
    return *this;
}

// The shift counter must stay signed, since the loop ends when it reaches -8. 0x01020304 is stored
// as 01 02 03 04.
BigEndianBytes& BigEndianBytes::u32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) m_bytes.push_back(std::uint8_t(v >> shift));
    return *this;
}

// Copies the bit pattern instead of converting the value, so 1.0f is stored as 3F 80 00 00.
BigEndianBytes& BigEndianBytes::f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

// The prefix counts bytes and no terminator follows; an empty text is just four zero bytes.
BigEndianBytes& BigEndianBytes::string32(const std::string& text) {
    u32(std::uint32_t(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

// Same form as string32 with a two-byte prefix, so the text must stay within 32767 bytes for the
// signed length to hold it.
BigEndianBytes& BigEndianBytes::string16(const std::string& text) {
    s16(std::int16_t(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

// Adds no length of its own; whatever a reader needs to find the end has to be written by the
// caller.
BigEndianBytes& BigEndianBytes::raw(const std::vector<std::uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// The body is 20 bytes: four floats, then four flags of one byte each, 1 for true and 0 for false.
EffectsBinAffector EffectsBinAffector::Attraction(std::array<float, 3> point, float speed, bool attract, bool axisX,
                                                  bool axisY, bool axisZ) {
    BigEndianBytes b;
    b.f32(point[0]).f32(point[1]).f32(point[2]).f32(speed);
    b.u8(attract).u8(axisX).u8(axisY).u8(axisZ);
    return {1, b.bytes()};
}

EffectsBinAffector EffectsBinAffector::Force(std::array<float, 3> force, std::int32_t startPercent,
                                             std::int32_t endPercent) {
    BigEndianBytes b;
    b.f32(force[0]).f32(force[1]).f32(force[2]).u32(std::uint32_t(startPercent)).u32(std::uint32_t(endPercent));
    return {2, b.bytes()};
}

// Nine floats and two integers make 44 bytes, with the three vectors in the order centre, lowest
// speed, highest speed.
EffectsBinAffector EffectsBinAffector::Orbit(std::array<float, 3> centre, std::array<float, 3> minSpeed,
                                             std::array<float, 3> maxSpeed, std::int32_t startPercent,
                                             std::int32_t endPercent) {
    BigEndianBytes b;
    for (const auto& v : {centre, minSpeed, maxSpeed}) b.f32(v[0]).f32(v[1]).f32(v[2]);
    b.u32(std::uint32_t(startPercent)).u32(std::uint32_t(endPercent));
    return {3, b.bytes()};
}

// Negative speeds keep their two's complement bits through the cast: -90 is written as FF FF FF
// A6.
EffectsBinAffector EffectsBinAffector::Rotation(std::int32_t minSpeed, std::int32_t maxSpeed,
                                                std::int32_t startPercent, std::int32_t endPercent) {
    BigEndianBytes b;
    b.u32(std::uint32_t(minSpeed)).u32(std::uint32_t(maxSpeed)).u32(std::uint32_t(startPercent));
    b.u32(std::uint32_t(endPercent));
    return {4, b.bytes()};
}

// With an empty body, record() writes only the four bytes of the kind for this affector.
EffectsBinAffector EffectsBinAffector::Bare(std::uint32_t kind) { return {kind, {}}; }

// The order of these calls is the layout itself, as no field carries a tag; moving one shifts
// everything behind it.
std::vector<std::uint8_t> EffectsBinNode::record() const {
    BigEndianBytes b;
    b.string32(name).string32(materialFile).string32(materialEffect).string32(texture);
    b.u32(shapeKind);
    // No count is written for these floats, so their number has to fit shapeKind. The samples
    // below use 3 for kind 0, 6 for kinds 1 and 4, and 5 for kinds 2 and 3.
    for (float f : shapeBody) b.f32(f);
    b.u8(worldSpace);
    for (float f : direction) b.f32(f);
    b.u32(speedVariation).u32(minParticlesPerSecond).u32(maxParticlesPerSecond);
    b.u32(minEmitDuration).u32(maxEmitDuration).u32(minRestartDelay).u32(maxRestartDelay).u32(startDelay);
    b.u32(maxAngleXZ).u32(maxAngleYZ).u32(maxAngleXY);
    b.u8(spreadAlongMotion).u8(std::uint8_t(quadMode));
    b.f32(startWidth).f32(startHeight).u32(sizeVariation);
    b.u32(minStartColor).u32(maxStartColor).u32(minLife).u32(maxLife);
    b.u32(std::uint32_t(minAngle)).u32(std::uint32_t(maxAngle));
    for (float f : texCoords) b.f32(f);
    b.u8(alignToScreenMotion).u32(renderingLayer);
    // Each track follows its own presence byte.
    b.u8(hasColorTrack);
    // The flag decides, not the key list: keys left under a false flag are dropped, and a true
    // flag with no keys writes a count of 0.
    if (hasColorTrack) {
        b.u32(std::uint32_t(colorKeys.size()));
        for (const auto& k : colorKeys) b.f32(k.time).f32(k.value[0]).f32(k.value[1]).f32(k.value[2]).f32(k.value[3]);
    }
    b.u8(hasSizeTrack);
    if (hasSizeTrack) {
        b.u32(std::uint32_t(sizeKeys.size()));
        for (const auto& k : sizeKeys) b.f32(k.time).f32(k.value[0]).f32(k.value[1]);
    }
    b.u8(hasVelocityTrack);
    if (hasVelocityTrack) {
        b.u32(std::uint32_t(velocityKeys.size()));
        for (const auto& k : velocityKeys) b.f32(k.time).f32(k.value[0]).f32(k.value[1]).f32(k.value[2]);
    }
    b.u32(std::uint32_t(affectors.size()));
    // The body's size is not written either, so it must be the one that belongs to the kind.
    for (const EffectsBinAffector& a : affectors) b.u32(a.kind).raw(a.body);
    return b.bytes();
}

// The name is stored twice: here inside the record with a two-byte big-endian length, and again in
// the file's table by rawEffect.
EffectsBinWriter& EffectsBinWriter::effect(const std::string& name, const std::vector<EffectsBinNode>& nodes) {
    BigEndianBytes b;
    b.string16(name).u32(std::uint32_t(nodes.size()));
    for (const EffectsBinNode& node : nodes) b.raw(node.record());
    return rawEffect(name, b.bytes());
}

EffectsBinWriter& EffectsBinWriter::rawEffect(const std::string& name, const std::vector<std::uint8_t>& record) {
    // The offset is taken before the record is appended, so it points at the record's first byte.
    // After a first record of 100 bytes the second gets offset 100. Names are not compared, so a
    // repeated name gets a second entry.
    m_entries.push_back({name, std::uint32_t(m_block.size())});
    m_block.insert(m_block.end(), record.begin(), record.end());
    return *this;
}

// Lays out the header, the table of names and offsets, then the block. The writer is left
// unchanged, so more effects can be added and the bytes taken again.
std::vector<std::uint8_t> EffectsBinWriter::bytes() const {
    std::vector<std::uint8_t> out;
    auto le = [&out](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
    };
    le(m_version);
    le(0);
    le(std::uint32_t(m_entries.size()));
    for (const Entry& e : m_entries) {
        le(std::uint32_t(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        le(e.offset);
    }
    // Offsets in the table count from the byte after this size, not from the start of the file.
    le(std::uint32_t(m_block.size()));
    out.insert(out.end(), m_block.begin(), m_block.end());
    return out;
}

bool EffectsBinWriter::writeTo(const std::string& path) const { return WriteFile(path, bytes()); }

// ---------------------------------------------------------------------------
// Sample library

namespace {

EffectsBinNode SmokeNode(const std::string& name, const std::string& texture, std::uint32_t colour,
                         std::uint32_t rate, float size) {
    EffectsBinNode n;
    n.name = name;
    n.texture = texture;
    n.shapeKind = 2;
    n.shapeBody = {0.f, 0.f, 0.f, 0.f, 0.3f};
    n.direction = {0.f, 0.002f, 0.f};
    n.speedVariation = 50;
    n.minParticlesPerSecond = rate;
    // Integer division rounds the extra half down: a rate of 25 gives 25 to 37.
    n.maxParticlesPerSecond = rate + rate / 2;
    n.maxAngleXZ = 30;
    n.maxAngleXY = 30;
    n.startWidth = n.startHeight = size;
    n.sizeVariation = 20;
    n.minStartColor = colour;
    // Setting one bit per channel brightens only channels that lack it and never carries into the
    // top byte: 0xC0A08060 becomes 0xC0A0A060, while 0xC0B0B0B0 stays as it is.
    n.maxStartColor = colour | 0x00202020u;
    n.minLife = 1200;
    n.maxLife = 1800;
    n.minAngle = 0;
    n.maxAngle = 360;
    n.hasColorTrack = true;
    // The track takes its channels as floats from 0 to 255, so 0xC0A08060 gives 160, 128 and 96.
    // The colour's top byte is not used here; the keys bring their own fourth value, 200 falling
    // to 0.
    const float r = float((colour >> 16) & 0xFF), g = float((colour >> 8) & 0xFF), bl = float(colour & 0xFF);
    n.colorKeys = {{0.f, {r, g, bl, 200.f}}, {0.2f, {r, g, bl, 200.f}}, {1.f, {r, g, bl, 0.f}}};
    n.hasSizeTrack = true;
    n.sizeKeys = {{0.f, {size, size}}, {0.1f, {size, size}}, {1.f, {size * 3.f, size * 3.f}}};
    n.affectors = {EffectsBinAffector::Rotation(-90, 90, 0, 100)};
    return n;
}

EffectsBinNode SparkNode(const std::string& name, std::uint32_t colour) {
    EffectsBinNode n;
    n.name = name;
    n.texture = "particle_spark.tga";
    n.shapeKind = 0;
    n.shapeBody = {0.f, 0.f, 0.f};
    n.direction = {0.f, 0.01f, -0.01f};
    n.speedVariation = 80;
    n.minParticlesPerSecond = 30;
    n.maxParticlesPerSecond = 50;
    n.maxAngleXZ = 40;
    n.maxAngleYZ = 20;
    n.quadMode = 0;
    n.startWidth = 0.05f;
    n.startHeight = 0.4f;
    n.minStartColor = colour;
    n.maxStartColor = 0xFFFFFFC0u;
    n.minLife = 300;
    n.maxLife = 600;
    n.alignToScreenMotion = true;
    n.affectors = {EffectsBinAffector::Force({0.f, -0.02f, 0.f}, 0, 100)};
    return n;
}

EffectsBinNode FlameNode(const std::string& name, std::uint32_t colour, float length) {
    EffectsBinNode n;
    n.name = name;
    n.texture = "particle_flame.tga";
    n.shapeKind = 4;
    n.shapeBody = {0.f, 0.f, 0.f, 0.f, 0.05f, 0.1f};
    n.worldSpace = false;
    // The divisor equals the fixed life set below, so speed times life gives the length: 1.2 / 150
    // = 0.008, and 0.008 * 150 = 1.2. Change the life and this must change with it.
    n.direction = {0.f, 0.f, -length / 150.f};
    n.minParticlesPerSecond = 60;
    n.maxParticlesPerSecond = 60;
    n.startWidth = n.startHeight = 0.35f;
    n.minStartColor = colour;
    n.maxStartColor = colour;
    n.minLife = 150;
    n.maxLife = 150;
    n.hasColorTrack = true;
    const float r = float((colour >> 16) & 0xFF), g = float((colour >> 8) & 0xFF), bl = float(colour & 0xFF);
    n.colorKeys = {{0.f, {r, g, bl, 255.f}}, {0.3f, {r, g, bl, 255.f}}, {1.f, {r, g, bl, 0.f}}};
    return n;
}

EffectsBinNode WeatherNode(const std::string& name, const std::string& texture, float fall, float width,
                           float height, std::uint32_t colour) {
    EffectsBinNode n;
    n.name = name;
    n.texture = texture;
    n.shapeKind = 1;
    n.shapeBody = {0.f, 25.f, 0.f, 60.f, 10.f, 60.f};
    // The caller passes the fall as a positive number; the sign is turned here.
    n.direction = {0.f, -fall, 0.f};
    n.speedVariation = 30;
    n.minParticlesPerSecond = 90;
    n.maxParticlesPerSecond = 100;
    n.maxAngleXY = 5;
    n.startWidth = width;
    n.startHeight = height;
    n.minStartColor = colour;
    n.maxStartColor = colour;
    n.minLife = 900;
    n.maxLife = 1100;
    n.alignToScreenMotion = true;
    return n;
}

} // namespace

// These are the texture names that the nodes of SampleEffectsBin use; a new texture there needs
// its name here as well.
std::vector<std::string> SampleParticleTextureNames() {
    return {"particle_smoke.tga", "particle_dust.tga", "particle_spark.tga",
            "particle_flame.tga", "particle_rain.tga", "particle_snow.tga"};
}

// Each effect() call turns its nodes into bytes at once, so a node has to be fully adjusted before
// it is handed over.
std::vector<std::uint8_t> SampleEffectsBin() {
    EffectsBinWriter w;
    w.effect("service_smoke", {SmokeNode("smoke", "particle_smoke.tga", 0xC0B0B0B0u, 12, 0.8f)});
    w.effect("service_dust", {SmokeNode("dust", "particle_dust.tga", 0xC0A08060u, 20, 0.5f)});
    w.effect("wheel_smoke", {SmokeNode("smoke_left", "particle_smoke.tga", 0xC0E0E0E0u, 25, 0.6f),
                             SmokeNode("smoke_right", "particle_smoke.tga", 0xC0E0E0E0u, 25, 0.6f)});
    w.effect("sparks_bike", {SparkNode("sparks", 0xFFFFC040u)});
    EffectsBinNode engine = SmokeNode("engine", "particle_smoke.tga", 0xA0404040u, 8, 0.4f);
    // Appended rather than assigned, so the rotation from SmokeNode stays as the first affector.
    engine.affectors.push_back(EffectsBinAffector::Force({0.f, 0.004f, 0.f}, 0, 100));
    w.effect("engine_smoke", {engine});
    w.effect("NOS", {FlameNode("nos_left", 0xFF4080FFu, 1.2f), FlameNode("nos_right", 0xFF4080FFu, 1.2f)});
    // The exhaust backfire of a gear change is one short pop.
    EffectsBinNode muzzle = FlameNode("muzzle", 0xFF80C0FFu, 0.6f);
    muzzle.minEmitDuration = muzzle.maxEmitDuration = 120;
    w.effect("NOS_Muzzle3", {muzzle});
    EffectsBinNode part = SparkNode("part", 0xFF808080u);
    part.minEmitDuration = part.maxEmitDuration = 200;
    // Kind and body are replaced together, because SparkNode's three floats belong to kind 0 and
    // this kind is written with five.
    part.shapeKind = 3;
    part.shapeBody = {0.f, 0.f, 0.f, 0.1f, 0.5f};
    part.affectors.push_back(EffectsBinAffector::Orbit({0.f, 0.f, 0.f}, {0.f, 90.f, 0.f}, {0.f, 180.f, 0.f}, 0, 100));
    w.effect("damage_part", {part});
    w.effect("Rain", {WeatherNode("rain", "particle_rain.tga", 0.04f, 0.05f, 0.8f, 0x90C0C8D0u)});
    EffectsBinNode snow = WeatherNode("snow", "particle_snow.tga", 0.006f, 0.15f, 0.15f, 0xE0FFFFFFu);
    // WeatherNode switches this on for rain and snow alike, so snow has to switch it off again.
    snow.alignToScreenMotion = false;
    snow.affectors = {EffectsBinAffector::Attraction({0.f, 0.f, 0.f}, 0.5f, false, true, false, true)};
    w.effect("Snow", {snow});
    return w.bytes();
}

} // namespace testsupport
