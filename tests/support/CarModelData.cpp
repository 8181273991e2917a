/*
 * Builds sample car scenes as BdaeFile records, together with the texture files they name.
 * MeshBuilder collects faces into one interleaved mesh, the mesh functions use it to shape the
 * parts, and CarModelFile and TrafficCarScene hang those meshes on named nodes. Parts refer to
 * geometries, materials, effects and images by list position, in places with a matching url, so
 * the order in which the lists are filled matters. Painted faces pick a column of the body
 * texture, and CarBodyGrey and CarMaskWeights must keep the same column layout. Other parts carry
 * their colour in the vertices.
 */
#include "support/CarModelData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <tuple>

#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/PositionNormalMesh.h"
#include "support/TrackSampleScenes.h"

namespace testsupport {

namespace {

// CarModelPartNames builds the kit names from these, and CarModelFile recognises kit pieces by the
// same words as prefixes, so both follow a change here.
const char* const kKitSides[4] = {"front", "right", "back", "left"};

BdaeNode NamedNode(const std::string& name, std::vector<BdaeInstance> instances = {}) {
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.instances = std::move(instances);
    return node;
}

// The binding keeps index 0, which is where SceneWith puts car_paint. The url must name a
// controller for kind 2 and a geometry for kind 3.
BdaeInstance Instance(std::int32_t kind, const std::string& url) {
    BdaeInstance instance;
    instance.kind = kind;
    instance.url = "#" + url;
    BdaeMaterialBinding binding;
    binding.url = "#car_paint";
    instance.bindings = {binding};
    return instance;
}

// A small triangle hidden inside the body, raised by `lift` (the damage
// target dents it).
BdaeMesh KitMesh(float lift) {
    // The callback fills six floats for each vertex: the position, then a normal pointing straight
    // up. A lift of -0.2 puts the triangle at y 0.3 instead of 0.5.
    return PositionNormalMesh(3, [lift](std::uint32_t v, float* out) {
        const float p[3][3] = {{-0.3f, 0.5f + lift, 0}, {0.3f, 0.5f + lift, 0}, {0, 0.5f + lift, 0.3f}};
        for (int c = 0; c < 3; ++c) out[c] = p[v][c];
        out[3] = 0;
        out[4] = 1;
        out[5] = 0;
    });
}

// ---- the car's shape ----
//
// Metres; the nose points along +z, left is +x (the side that a camera
// behind the car shows on the screen's left, where the dynamics have their
// left wheels), the ground is y 0. The
// body's faces sample the body texture at the middle of one column
// (CarBodyGrey): columns 0-2 take paint colour 1 (lit from above, side,
// end), 3-5 colour 2 (the same light), 6 and 7 keep a dark and a light grey.

using Vec = std::array<float, 3>;
using Rgba = std::array<std::uint8_t, 4>;

// The wheels must fit inside the shell. A tyre reaches x 0.8 + 0.12 = 0.92, within the half width
// of 0.95, and spans z 0.97 to 1.63, within the arch that BodyMesh leaves open from 0.88 to 1.72.
constexpr float kHalfWidth = 0.95f;
constexpr float kFrontEnd = 2.2f;
constexpr float kWheelX = 0.8f;
constexpr float kWheelZ = 1.3f;
// Also the height of the wheel nodes, so that the tyres just touch the ground at y 0.
constexpr float kWheelRadius = 0.33f;
constexpr float kTyreHalfWidth = 0.12f;
constexpr float kLampY = 0.62f;
constexpr float kLampX = 0.68f;

// The values are column numbers shared with the kGreys table and with CarMaskWeights. Renumbering
// one side alone would give faces the wrong shade or the wrong paint colour.
enum Column { kTop = 0, kSide = 1, kEnd = 2, kStripeTop = 3, kStripeSide = 4, kTrimDark = 6, kTrimLight = 7 };

// Triangles with either a texture column (painted) or a colour per vertex.
// Every face is written with both windings: it shows from either side
// whatever the material culls.
struct MeshBuilder {
    // Set this before the first vertex. It decides whether a vertex takes 8 floats or 4, and both
    // the index arithmetic and Mesh assume one size throughout.
    bool painted = true;
    std::vector<float> floats; // painted: position, normal, u, v; coloured: position then the colour word
    // Indices are 16-bit, so one mesh can address at most 65536 vertices.
    std::vector<std::uint16_t> indices;
    // Starts inside out, so the first vertex sets both corners.
    std::array<float, 6> box{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};

    std::uint16_t Vertex(const Vec& p, const Vec& n, int column, Rgba colour) {
        // Taken before anything is appended, so it counts the vertices already there: 64 floats of
        // painted data make the next index 8.
        const auto index = static_cast<std::uint16_t>(floats.size() / (painted ? 8 : 4));
        floats.insert(floats.end(), p.begin(), p.end());
        if (painted) {
            floats.insert(floats.end(), n.begin(), n.end());
            // The half aims at the middle of the column, so column 6 gives u = 6.5 / 8 = 0.8125
            // and filtering stays away from the neighbouring columns. The rows are alike, so v can
            // stay at 0.5.
            floats.insert(floats.end(), {(static_cast<float>(column) + 0.5f) / 8.0f, 0.5f});
        } else {
            // The four colour bytes are copied as bits into a float's storage, which lets one
            // float array hold both kinds of data. The value means nothing as a number.
            float word;
            std::memcpy(&word, colour.data(), 4);
            floats.push_back(word);
        }
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], p[k]);
            box[3 + k] = std::max(box[3 + k], p[k]);
        }
        return index;
    }
    // A flat polygon (a fan from its first corner).
    void Face(std::initializer_list<Vec> corners, const Vec& normal, int column, Rgba colour = {255, 255, 255, 255}) {
        // Corners must go round the outline in order, and the outline must be convex for the fan
        // to fill it. Corners are not shared between faces, so each face keeps its own flat normal
        // and colour. A quad adds 4 vertices and 12 indices: two triangles, each in both windings.
        std::vector<std::uint16_t> at;
        for (const Vec& p : corners) at.push_back(Vertex(p, normal, column, colour));
        for (std::size_t i = 1; i + 1 < at.size(); ++i)
            indices.insert(indices.end(), {at[0], at[i], at[i + 1], at[0], at[i + 1], at[i]});
    }
    // An upright box; `columns` for its top, bottom, +x/-x sides, front (+z)
    // and back (-z); a negative column leaves that face out.
    void Box(Vec lo, Vec hi, std::array<int, 5> columns, Rgba colour = {255, 255, 255, 255}) {
        // `lo` must hold the smaller coordinates, or the normals would point inwards. In a
        // coloured mesh the column numbers only say whether a face is present, since Vertex
        // ignores their value.
        const auto [x0, y0, z0] = lo;
        const auto [x1, y1, z1] = hi;
        // The light factors bake simple shading into vertex colours: full on top, 0.8 on the
        // sides, 0.65 on the ends and 0.5 below. Painted meshes drop the colour and get their
        // shading from the texture columns.
        if (columns[0] >= 0) Face({{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, {0, 1, 0}, columns[0], Lit(colour, 1.0f));
        if (columns[1] >= 0) Face({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {0, -1, 0}, columns[1], Lit(colour, 0.5f));
        if (columns[2] >= 0) {
            Face({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, {1, 0, 0}, columns[2], Lit(colour, 0.8f));
            Face({{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, {-1, 0, 0}, columns[2], Lit(colour, 0.8f));
        }
        if (columns[3] >= 0) Face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {0, 0, 1}, columns[3], Lit(colour, 0.65f));
        if (columns[4] >= 0) Face({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, {0, 0, -1}, columns[4], Lit(colour, 0.65f));
    }
    // `light` must lie between 0 and 1 so that the results fit a byte. Fractions are cut off, so
    // 35 at 0.5 becomes 17, and alpha is left alone.
    static Rgba Lit(Rgba c, float light) {
        return {static_cast<std::uint8_t>(c[0] * light), static_cast<std::uint8_t>(c[1] * light),
                static_cast<std::uint8_t>(c[2] * light), c[3]};
    }

    BdaeMesh Mesh() const {
        BdaeMesh m;
        // Must match what Vertex appends: 8 floats make 32 bytes, and 3 floats plus the colour
        // word make 16. One painted quad is 32 floats or 128 bytes, which gives 4 vertices.
        const std::uint32_t stride = painted ? 32 : 16;
        m.vertexCount = static_cast<std::uint32_t>(floats.size() * 4 / stride);
        m.stride = stride;
        if (painted) {
            m.offsets = {0, 12, 24};
            m.valueTypes = {6, 6, 6};
            m.componentCounts = {3, 3, 2};
            m.dequantisation = {std::nullopt, std::nullopt, std::nullopt};
        } else {
            m.offsets = {0, 12};
            // The colour is described as four components in the last 4 bytes of the 16, so each
            // takes one byte.
            m.valueTypes = {6, 1};
            m.componentCounts = {3, 4};
            m.dequantisation = {std::nullopt, std::nullopt};
        }
        m.vertexData.resize(floats.size() * 4);
        std::memcpy(m.vertexData.data(), floats.data(), m.vertexData.size());
        BdaePrimitiveGroup group;
        // The slot number says what the data means and the value says which entry of `offsets`
        // holds it. Slots left at -1 are absent, so a coloured mesh has no normals or texture
        // coordinates.
        group.streams[0] = 0;
        if (painted) {
            group.streams[1] = 1;
            group.streams[4] = 2; // TexCoord0
        } else {
            group.streams[2] = 1; // Color0
        }
        // The last vertex is included in the range, so the builder needs at least one vertex. With
        // none the subtraction would wrap round.
        group.lastVertex = m.vertexCount - 1;
        group.indexCount = static_cast<std::uint32_t>(indices.size());
        group.indices.resize(indices.size() * 2);
        std::memcpy(group.indices.data(), indices.data(), group.indices.size());
        m.groups = {group};
        m.box = box;
        return m;
    }
};

// The painted shell: nose, wheel arches, cabin sides and roof. A car with
// `stripes` carries a band of colour 2 over its bonnet, roof and boot.
BdaeMesh BodyMesh(bool stripes) {
    MeshBuilder b;
    const float w = kHalfWidth;
    const int top = kTop;
    // Bonnet and boot slope a little; the sills are dark trim.
    b.Box({-w, 0.28f, 1.72f}, {w, 0.78f, kFrontEnd}, {top, kTrimDark, kSide, kEnd, -1});
    // The two slices over the wheels start at y 0.72 instead of 0.28, which leaves the arches
    // open; a tyre's top is at 0.66. A -1 leaves out the end faces where slices meet, and the
    // faces added below close what would otherwise show as gaps.
    b.Box({-w, 0.72f, 0.88f}, {w, 0.84f, 1.72f}, {top, kTrimDark, kSide, -1, -1});
    b.Box({-w, 0.28f, -0.88f}, {w, 0.84f, 0.88f}, {top, kTrimDark, kSide, -1, -1});
    b.Box({-w, 0.72f, -1.72f}, {w, 0.86f, -0.88f}, {top, kTrimDark, kSide, -1, -1});
    b.Box({-w, 0.28f, -kFrontEnd}, {w, 0.86f, -1.72f}, {top, kTrimDark, kSide, -1, kEnd});
    // The wheel wells' walls and the steps between the slices.
    for (const float z : {1.72f, 0.88f, -0.88f, -1.72f})
        b.Face({{-w, 0.28f, z}, {w, 0.28f, z}, {w, 0.72f, z}, {-w, 0.72f, z}}, {0, 0, z > 0 ? 1.0f : -1.0f}, kTrimDark);
    // Neighbouring slices differ in height, from 0.78 to 0.84 here and from 0.84 to 0.86 behind
    // the cabin. These strips close the slits, so they must change along with the slice heights.
    b.Face({{-w, 0.78f, 1.72f}, {w, 0.78f, 1.72f}, {w, 0.84f, 1.72f}, {-w, 0.84f, 1.72f}}, {0, 0, 1}, kEnd);
    b.Face({{-w, 0.84f, -0.88f}, {w, 0.84f, -0.88f}, {w, 0.86f, -0.88f}, {-w, 0.86f, -0.88f}}, {0, 0, 1}, kEnd);
    // The cabin: pillars and roof (the glass is the windows part).
    const float cw0 = 0.86f, cw1 = 0.72f;
    // Suffix 0 is the cabin's foot at y 0.84 and suffix 1 the roof at 1.36. The fl and bl corners
    // have negative x, the fr and br corners positive x. WindowMesh repeats these slopes in its
    // own numbers, so moving a corner means moving the glass too.
    const Vec fl0{-cw0, 0.84f, 0.9f}, fr0{cw0, 0.84f, 0.9f}, bl0{-cw0, 0.84f, -1.25f}, br0{cw0, 0.84f, -1.25f};
    const Vec fl1{-cw1, 1.36f, 0.2f}, fr1{cw1, 1.36f, 0.2f}, bl1{-cw1, 1.36f, -0.95f}, br1{cw1, 1.36f, -0.95f};
    b.Face({fl1, fr1, br1, bl1}, {0, 1, 0}, kTop);
    b.Face({fl0, fr0, fr1, fl1}, {0, 0.7f, 0.7f}, kEnd);
    b.Face({bl0, br0, br1, bl1}, {0, 0.7f, -0.7f}, kEnd);
    b.Face({fr0, br0, br1, fr1}, {1, 0, 0}, kSide);
    b.Face({fl0, bl0, bl1, fl1}, {-1, 0, 0}, kSide);
    if (stripes) {
        // The band is 0.44 wide and floats 4 mm above the paint, because faces in the same plane
        // would flicker against each other.
        const float s = 0.22f, lift = 0.004f;
        b.Face({{-s, 0.78f + lift, 1.72f}, {s, 0.78f + lift, 1.72f}, {s, 0.78f + lift, kFrontEnd}, {-s, 0.78f + lift, kFrontEnd}},
               {0, 1, 0}, kStripeTop);
        b.Face({{-s, 0.84f + lift, 0.88f}, {s, 0.84f + lift, 0.88f}, {s, 0.84f + lift, 1.72f}, {-s, 0.84f + lift, 1.72f}},
               {0, 1, 0}, kStripeTop);
        b.Face({{-s, 0.84f + lift, 0.9f}, {s, 0.84f + lift, 0.9f}, {s, 1.36f + lift, 0.2f}, {-s, 1.36f + lift, 0.2f}},
               {0, 0.7f, 0.7f}, kStripeSide);
        b.Face({{-s, 1.36f + lift, 0.2f}, {s, 1.36f + lift, 0.2f}, {s, 1.36f + lift, -0.95f}, {-s, 1.36f + lift, -0.95f}},
               {0, 1, 0}, kStripeTop);
        b.Face({{-s, 0.86f + lift, -0.88f}, {s, 0.86f + lift, -0.88f}, {s, 0.86f + lift, -kFrontEnd}, {-s, 0.86f + lift, -kFrontEnd}},
               {0, 1, 0}, kStripeTop);
    }
    return b.Mesh();
}

// The body's unpainted trim (a child of the body node): bumpers, grille,
// lamp lenses and the number plate.
BdaeMesh TrimMesh() {
    MeshBuilder b;
    // Must come before the first Box or Face, because it fixes the size of every vertex.
    b.painted = false;
    const float w = kHalfWidth + 0.02f;
    const Rgba dark{35, 35, 38, 255};
    // The bumper is 2 cm wider than the body on each side and reaches 6 cm past its end. The -1
    // leaves out the face buried in the body: the back one here, the front one on the rear bumper.
    b.Box({-w, 0.22f, kFrontEnd - 0.05f}, {w, 0.40f, kFrontEnd + 0.06f}, {0, 0, 0, 0, -1}, dark);
    b.Box({-w, 0.22f, -kFrontEnd - 0.06f}, {w, 0.40f, -kFrontEnd + 0.05f}, {0, 0, 0, -1, 0}, dark);
    // Grille, lenses and plate stand 5 mm off the body's ends so that they do not share a plane
    // with them.
    const float front = kFrontEnd + 0.005f, back = -kFrontEnd - 0.005f;
    b.Face({{-0.42f, 0.46f, front}, {0.42f, 0.46f, front}, {0.42f, 0.60f, front}, {-0.42f, 0.60f, front}}, {0, 0, 1}, 0,
           {20, 20, 22, 255});
    for (const float side : {-1.0f, 1.0f}) {
        // For side -1 the corners run the other way round, which does no harm because Face writes
        // both windings.
        const float x0 = side * 0.48f, x1 = side * 0.86f;
        b.Face({{x0, kLampY - 0.07f, front}, {x1, kLampY - 0.07f, front}, {x1, kLampY + 0.08f, front}, {x0, kLampY + 0.08f, front}},
               {0, 0, 1}, 0, {255, 248, 215, 255});
        b.Face({{x0, kLampY - 0.06f, back}, {x1, kLampY - 0.06f, back}, {x1, kLampY + 0.08f, back}, {x0, kLampY + 0.08f, back}},
               {0, 0, -1}, 0, {200, 20, 25, 255});
        // Side mirrors.
        b.Box({side * 0.88f - 0.08f, 0.86f, 0.62f}, {side * 0.88f + 0.08f, 0.96f, 0.72f}, {0, 0, 0, 0, 0}, dark);
    }
    b.Face({{-0.25f, 0.45f, back}, {0.25f, 0.45f, back}, {0.25f, 0.57f, back}, {-0.25f, 0.57f, back}}, {0, 0, -1}, 0,
           {235, 235, 220, 255});
    return b.Mesh();
}

// The cabin's glass, just outside the pillars: painted (the body texture's
// dark trim column) or vertex-coloured.
BdaeMesh WindowMesh(bool painted) {
    MeshBuilder b;
    b.painted = painted;
    // Both colours take effect only in the unpainted form. A painted mesh keeps the kTrimDark
    // column and drops them.
    const Rgba glass{45, 65, 95, 255};
    const Rgba side{55, 78, 110, 255};
    const float o = 0.01f;
    // Windscreen and rear window, inset from the pillars.
    b.Face({{-0.72f, 0.90f + o, 0.84f + o}, {0.72f, 0.90f + o, 0.84f + o}, {0.62f, 1.31f + o, 0.26f + o}, {-0.62f, 1.31f + o, 0.26f + o}},
           {0, 0.7f, 0.7f}, kTrimDark, glass);
    b.Face({{-0.72f, 0.90f + o, -1.19f - o}, {0.72f, 0.90f + o, -1.19f - o}, {0.62f, 1.31f + o, -0.99f - o}, {-0.62f, 1.31f + o, -0.99f - o}},
           {0, 0.7f, -0.7f}, kTrimDark, glass);
    for (const float s : {-1.0f, 1.0f}) {
        // Two side windows a side, split by the middle pillar; the side leans in.
        auto x = [s](float y) { return s * (0.86f - (y - 0.84f) * (0.14f / 0.52f) + 0.01f); };
        // The helper follows the leaning cabin side, 1 cm outside it: x is about 0.854 at y 0.9
        // and 0.746 at y 1.3. The panes stop at z -0.12 and start again at -0.22, which leaves a
        // 10 cm pillar between them.
        b.Face({{x(0.9f), 0.9f, 0.78f}, {x(0.9f), 0.9f, -0.12f}, {x(1.3f), 1.3f, -0.12f}, {x(1.3f), 1.3f, 0.22f}}, {s, 0, 0}, kTrimDark, side);
        b.Face({{x(0.9f), 0.9f, -0.22f}, {x(0.9f), 0.9f, -1.1f}, {x(1.3f), 1.3f, -0.9f}, {x(1.3f), 1.3f, -0.22f}}, {s, 0, 0}, kTrimDark, side);
    }
    return b.Mesh();
}

constexpr int kWheelSides = 12;

Vec WheelPoint(float x, float radius, int step) {
    // Each step turns 30 degrees from +z towards +y: step 0 is the front of the wheel and step 3
    // its top. Step 12 comes back to step 0, so callers can pass i + 1 without wrapping it.
    const float a = 6.2831853f * static_cast<float>(step) / kWheelSides;
    return {x, radius * std::sin(a), radius * std::cos(a)};
}

// A tyre about the x axis, centred on its node.
BdaeMesh TyreMesh() {
    MeshBuilder b;
    b.painted = false;
    const float h = kTyreHalfWidth, r = kWheelRadius;
    for (int i = 0; i < kWheelSides; ++i) {
        const Vec a0 = WheelPoint(-h, r, i), a1 = WheelPoint(-h, r, i + 1), b0 = WheelPoint(h, r, i), b1 = WheelPoint(h, r, i + 1);
        // Neighbouring tread faces differ in shade, so that turning can be seen.
        b.Face({a0, a1, b1, b0}, {0, a0[1] / r, a0[2] / r}, 0, i % 2 ? Rgba{28, 28, 30, 255} : Rgba{40, 40, 42, 255});
        // Fans from the axle close both side walls. The normal is not of unit length here, which
        // has no effect because coloured vertices do not store normals.
        for (const float x : {-h, h})
            b.Face({{x, 0, 0}, WheelPoint(x, r, i), WheelPoint(x, r, i + 1)}, {x, 0, 0}, 0, {22, 22, 24, 255});
    }
    return b.Mesh();
}

// A rim on the tyre's outer face (+x on the left, -x on the right): light and
// dark spokes in turn, so that its turning shows.
BdaeMesh RimMesh(float outward, bool plain) {
    MeshBuilder b;
    b.painted = false;
    // The rim lies 6 mm outside the tyre's side wall, which would otherwise hide it. Its radius is
    // about 0.224, so a ring of tyre stays visible around it.
    const float x = outward * (kTyreHalfWidth + 0.006f), r = kWheelRadius * 0.68f;
    for (int i = 0; i < kWheelSides; ++i) {
        // The test reads as (plain || i % 2), so a plain rim has the same grey on all twelve
        // segments.
        const Rgba c = plain || i % 2 ? Rgba{150, 152, 158, 255} : Rgba{215, 218, 225, 255};
        b.Face({{x, 0, 0}, WheelPoint(x, r, i), WheelPoint(x, r, i + 1)}, {outward, 0, 0}, 0, c);
    }
    // A square hub cap, another 4 mm further out so that it lies clear of the spokes.
    b.Face({{x + outward * 0.004f, -0.05f, -0.05f}, {x + outward * 0.004f, 0.05f, -0.05f}, {x + outward * 0.004f, 0.05f, 0.05f},
            {x + outward * 0.004f, -0.05f, 0.05f}},
           {outward, 0, 0}, 0, {60, 60, 66, 255});
    return b.Mesh();
}

// A lamp's glow (shown while its light is on), centred on its node and
// facing along +z or -z.
BdaeMesh GlowMesh(float facing, Rgba colour) {
    MeshBuilder b;
    b.painted = false;
    // The quad stands 2 cm from its node in the direction it faces.
    const float z = facing * 0.02f;
    b.Face({{-0.22f, -0.1f, z}, {0.22f, -0.1f, z}, {0.22f, 0.11f, z}, {-0.22f, 0.11f, z}}, {0, 0, facing}, 0, colour);
    return b.Mesh();
}

// A box with the body's look for the farthest detail level.
BdaeMesh BoxResMesh() {
    MeshBuilder b;
    b.Box({-kHalfWidth, 0.2f, -kFrontEnd}, {kHalfWidth, 0.84f, kFrontEnd}, {kTop, kTrimDark, kSide, kEnd, kEnd});
    // The cabin box has no bottom because it rests on the lower box at y 0.84. Together the boxes
    // have 11 faces, which makes 44 vertices.
    b.Box({-0.8f, 0.84f, -1.1f}, {0.8f, 1.34f, 0.5f}, {kTop, -1, kTrimDark, kTrimDark, kTrimDark});
    return b.Mesh();
}

// Where a named part of the car sits (a dummy's place or a wheel's middle);
// the others stay at the origin.
std::optional<Vec> PartPlace(const std::string& name) {
    // True when the name starts with the prefix; a name shorter than the prefix does not match.
    const auto has = [&name](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
    for (const auto& [corner, x, z] : {std::tuple{"FL", kWheelX, kWheelZ}, std::tuple{"FR", -kWheelX, kWheelZ},
                                       std::tuple{"BL", kWheelX, -kWheelZ}, std::tuple{"BR", -kWheelX, -kWheelZ}}) {
        if (name == std::string("dummy_ParticleWheel") + corner) return Vec{x, 0.0f, z};
        // The underscore after the corner is part of the match: "Wheel_FL_fullres" is placed, a
        // bare "Wheel_FL" is not. TrafficCarScene adds the underscore for this reason.
        if (has((std::string("Rim_") + corner + "_").c_str()) || has((std::string("Wheel_") + corner + "_").c_str()))
            return Vec{x, kWheelRadius, z};
    }
    // Matching by prefix gives the numbered variants _1 to _3 of a dummy the same place.
    if (has("dummy_HeadlightL_")) return Vec{kLampX, kLampY, kFrontEnd + 0.01f};
    if (has("dummy_HeadlightR_")) return Vec{-kLampX, kLampY, kFrontEnd + 0.01f};
    if (has("dummy_BacklightL_")) return Vec{kLampX, kLampY, -kFrontEnd - 0.01f};
    if (has("dummy_BacklightR_")) return Vec{-kLampX, kLampY, -kFrontEnd - 0.01f};
    if (has("dummy_ParticleFireL_")) return Vec{0.5f, 0.3f, -kFrontEnd - 0.05f};
    if (has("dummy_ParticleFireR_")) return Vec{-0.5f, 0.3f, -kFrontEnd - 0.05f};
    if (name == "dummy_hud") return Vec{0.0f, 1.8f, 0.0f};
    if (name == "dummy_particle_height") return Vec{0.0f, 0.3f, 0.0f};
    if (name == "dummy_driver_seat") return Vec{0.35f, 0.55f, -0.2f};
    return std::nullopt;
}

// The file's materials: the body kit's, the vertex-coloured parts' (the
// road effect, which draws the vertex colours), and with a body texture the
// painted body's and the glass's (the same image; the game gives the
// windows a technique of their own).
constexpr std::int32_t kTrimMaterial = 1, kBodyMaterial = 2, kGlassMaterial = 3;

// `index` is the material's position in the file's material list and must point at the same
// material as the url.
BdaeInstance Drawn(const std::string& geometry, const std::string& material, std::int32_t index) {
    BdaeInstance instance;
    instance.kind = 3;
    instance.url = "#" + geometry;
    BdaeMaterialBinding binding;
    binding.url = "#" + material;
    binding.index = index;
    instance.bindings = {binding};
    return instance;
}
// Relies on car_trim being the second material. CarModelFile and TrafficCarScene both fill their
// lists that way.
BdaeInstance Trim(const std::string& geometry) { return Drawn(geometry, "car_trim", kTrimMaterial); }

// `effect` is the position of the road effect in the file's effect list: 0 in CarModelFile, 1 in
// TrafficCarScene.
BdaeMaterial TrimMaterial(std::int32_t effect) { return {"car_trim", "", "#TrackRoad-fx", {}, effect}; }

BdaeFile SceneWith(std::vector<BdaeNode> nodes) {
    BdaeFile file;
    // car_paint takes index 0, which Instance counts on. Callers that need more materials append
    // them after it.
    file.materials = {{"car_paint"}};
    file.visualScenes = {{"scene", "Scene", std::move(nodes)}};
    // The scene instance refers to the visual scene by its id, so the two strings must stay the
    // same.
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    return file;
}

} // namespace

const char* CarModelFileEnding(CarModelKind kind) {
    switch (kind) {
    case CarModelKind::HiRes: return "_hires.bdae";
    case CarModelKind::FullRes: return "_fullres.bdae";
    default: return "_fullres_nodamage.bdae";
    }
}

std::vector<std::string> CarModelPartNames(CarModelKind kind) {
    // Both full-detail kinds share the suffix "fullres"; the file without damage uses no other
    // part names.
    const std::string res = kind == CarModelKind::HiRes ? "hires" : "fullres";
    std::vector<std::string> names;
    if (kind == CarModelKind::HiRes) {
        names.push_back("HiRes");
    } else {
        names.insert(names.end(), {"FullRes", "LowRes", "BoxRes"});
    }
    names.insert(names.end(), {"GlowHeadlightL", "GlowHeadlightR", "GlowBacklightL", "GlowBacklightR", "dummy_hud",
                               "dummy_ParticleWheelFL", "dummy_ParticleWheelFR", "dummy_ParticleWheelBL",
                               "dummy_ParticleWheelBR", "dummy_particle_height", "dummy_driver_seat",
                               "dummy_jump_damage"});
    for (const char* dummy : {"dummy_ParticleFireL_", "dummy_ParticleFireR_", "dummy_HeadlightL_", "dummy_HeadlightR_",
                              "dummy_BacklightL_", "dummy_BacklightR_"})
        for (int v = 1; v <= 3; ++v) names.push_back(dummy + std::to_string(v));
    for (const char* part : {"windows_", "Rim_FL_", "Rim_FR_", "Rim_BL_", "Rim_BR_", "Wheel_FL_", "Wheel_FR_",
                             "Wheel_BL_", "Wheel_BR_"})
        names.push_back(part + res);
    // Gives names such as "front_1_hires", three variants to a side. With the damage nodes added
    // below, the whole list has 56 names for the high-detail kind and 58 for the others.
    for (const char* side : kKitSides)
        for (int v = 1; v <= 3; ++v) names.push_back(std::string(side) + "_" + std::to_string(v) + "_" + res);
    for (const char* side : kKitSides) names.push_back(std::string(side) + "_damage_" + res);
    return names;
}

BdaeFile CarModelFile(CarModelKind kind, const std::vector<std::string>& leaveOut, const std::string& bodyTexture) {
    const bool damage = kind != CarModelKind::FullResNoDamage;
    const bool painted = !bodyTexture.empty();
    std::vector<BdaeNode> nodes;
    // Order matters: the morphs refer to kit_dent by its index 1. New geometries belong at the
    // end, where the painted ones are added.
    std::vector<BdaeGeometry> geometries = {{"kit_shape", 0, -1, KitMesh(0.0f)},
                                            {"kit_dent", 0, -1, KitMesh(-0.2f)},
                                            {"trim_shape", 0, -1, TrimMesh()},
                                            {"window_shape", 0, -1, WindowMesh(painted)},
                                            {"tyre_shape", 0, -1, TyreMesh()},
                                            {"rim_left", 0, -1, RimMesh(1.0f, false)},
                                            {"rim_right", 0, -1, RimMesh(-1.0f, false)},
                                            {"glow_head", 0, -1, GlowMesh(1.0f, {255, 250, 200, 255})},
                                            {"glow_back", 0, -1, GlowMesh(-1.0f, {255, 40, 30, 255})}};
    std::vector<BdaeController> controllers;
    const auto has = [](const std::string& name, const char* prefix) {
        return name.compare(0, std::strlen(prefix), prefix) == 0;
    };
    for (const std::string& name : CarModelPartNames(kind)) {
        // Names are compared whole. Leaving out a kit piece also leaves out its morph controller,
        // as that is only created further down.
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
        // The damage nodes share the side prefix but are not kit pieces. They match none of the
        // branches below either, so they are written as empty nodes.
        const bool kitPiece = std::any_of(std::begin(kKitSides), std::end(kKitSides), [&](const char* side) {
            const std::string prefix = std::string(side) + "_";
            return name.compare(0, prefix.size(), prefix) == 0 && name.find("_damage_") == std::string::npos;
        });
        BdaeNode node = NamedNode(name);
        if (const std::optional<Vec> at = PartPlace(name)) node.position = *at;
        if (kitPiece && damage) {
            BdaeController morph;
            morph.kind = 1;
            morph.id = name + "-mesh-morpher";
            morph.morphBase = "#kit_shape";
            // Geometry 1 is kit_dent. At weight 0.5 the triangle is halfway between the base at y
            // 0.5 and the dent at y 0.3, so at y 0.4.
            morph.morphTargets = {1};
            morph.morphWeights = {0.5f};
            controllers.push_back(morph);
            node.instances = {Instance(2, morph.id)};
        } else if (kitPiece) {
            node.instances = {Instance(3, "kit_shape")};
        } else if (name == "HiRes" || name == "FullRes") {
            // Without a texture the painted shell is left out, but the trim child is written
            // either way. LowRes and BoxRes become empty nodes in that case.
            if (painted) node.instances = {Drawn("body_shape", "car_body", kBodyMaterial)};
            node.children = {NamedNode(name + "_trim", {Trim("trim_shape")})};
        } else if (name == "LowRes" && painted) {
            node.instances = {Drawn("body_shape", "car_body", kBodyMaterial)};
        } else if (name == "BoxRes" && painted) {
            node.instances = {Drawn("boxres_shape", "car_body", kBodyMaterial)};
        } else if (has(name, "windows_")) {
            node.instances = {painted ? Drawn("window_shape", "car_glass", kGlassMaterial) : Trim("window_shape")};
        } else if (has(name, "Wheel_")) {
            node.instances = {Trim("tyre_shape")};
        } else if (has(name, "Rim_")) {
            // Character 5 is the side letter: in "Rim_FL_hires" it is the L.
            node.instances = {Trim(name[5] == 'L' ? "rim_left" : "rim_right")};
        } else if (has(name, "GlowHeadlight")) {
            node.instances = {Trim("glow_head")};
        } else if (has(name, "GlowBacklight")) {
            node.instances = {Trim("glow_back")};
        }
        nodes.push_back(std::move(node));
    }
    // An unnamed helper node stays where it is.
    nodes.push_back(NamedNode(""));
    BdaeFile file = SceneWith(std::move(nodes));
    file.geometries = std::move(geometries);
    file.controllers = std::move(controllers);
    // Lands at index 1 behind car_paint, as kTrimMaterial expects. Its effect 0 is the road effect
    // set on the next line.
    file.materials.push_back(TrimMaterial(0));
    file.effects = {MakeEngineEffectFiles().roadEffect};
    if (painted) {
        // The player's car (the high-detail model) wears racing stripes.
        file.geometries.push_back({"body_shape", 0, -1, BodyMesh(kind == CarModelKind::HiRes)});
        file.geometries.push_back({"boxres_shape", 0, -1, BoxResMesh()});
        file.images = {{"car_body_image", bodyTexture, 0, 0}};
        // Becomes effect 1, the index that both materials below carry.
        file.effects.push_back(MakeEngineEffectFiles().carEffect);
        BdaeParameter diffuse;
        diffuse.name = "DiffSampler";
        diffuse.word08 = 11; // sampler2D
        // Refers to the file's only image, at index 0.
        diffuse.samplerImages = {0};
        // The order of these two gives them indices 2 and 3, matching kBodyMaterial and
        // kGlassMaterial.
        file.materials.push_back({"car_body", "", "#CarPaint-fx", {diffuse}, 1});
        file.materials.push_back({"car_glass", "", "#CarPaint-fx", {diffuse}, 1});
    }
    return file;
}

std::string CarBodyTextureName(const std::string& stem) { return stem + "_Body.NOPVR.tga"; }

int CarBodyGrey(int x, int width) {
    // Paint lit from above, from the side and from the end, twice (colour 1
    // and colour 2), then a dark and a light trim grey.
    static constexpr int kGreys[8] = {255, 212, 168, 250, 205, 160, 60, 190};
    // Scales x to one of eight columns, so every image width shows the same bands: x 5 of 16 gives
    // column 2 and grey 168. The max avoids dividing by zero, and the clamp keeps an x outside the
    // image within the table.
    return kGreys[std::clamp(x * 8 / std::max(width, 1), 0, 7)];
}

// Takes a column number from 0 to 7 and returns red, green and blue. Green marks the columns of
// paint colour 1, blue those of colour 2, and red the trim greys.
std::array<std::uint8_t, 3> CarMaskWeights(int x) {
    if (x < 3) return {0, 255, 0};
    if (x < 6) return {0, 0, 255};
    return {255, 0, 0};
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> CarBodyImageFiles(const std::string& stem) {
    auto body = [](std::uint16_t size) {
        TgaFile tga;
        tga.width = tga.height = size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const auto grey = static_cast<std::uint8_t>(CarBodyGrey(x, size));
                tga.pixels.insert(tga.pixels.end(), {grey, grey, grey, 255});
            }
        return WriteTga(tga);
    };
    TgaFile mask;
    mask.width = mask.height = 8;
    // Three bytes are written for each texel below, so the depth must be 24.
    mask.depth = 24;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::array<std::uint8_t, 3> w = CarMaskWeights(x);
            mask.pixels.insert(mask.pixels.end(), {w[2], w[1], w[0]}); // blue, green, red
        }
    const std::vector<std::uint8_t> maskBytes = WriteTga(mask);
    // The first name comes from CarBodyTextureName, so a model given that name finds its image
    // here. The other body names hold the same bands, the last one at 16 x 16.
    return {{CarBodyTextureName(stem), body(8)},
            {stem + "_Body.tga", body(8)},
            {stem + "_Body1024.tga", body(16)},
            {stem + "_mask.NOPVR.tga", maskBytes},
            {stem + "_Mask.tga", maskBytes}};
}

BdaeFile TrafficCarScene(int kind) {
    BdaeNode body = NamedNode("Body");
    BdaeNode shell = NamedNode("Body_mesh", {Drawn("traffic_body", "traffic_paint", 0)});
    // The trim and the glass are coloured meshes, so both go through Trim and need no texture.
    body.children = {shell, NamedNode("Body_trim", {Trim("trim_shape")}), NamedNode("Body_glass", {Trim("window_shape")})};
    std::vector<BdaeNode> nodes = {body};
    for (const char* corner : {"FL", "FR", "BL", "BR"}) {
        BdaeNode wheel = NamedNode(std::string("Wheel_") + corner, {Trim("tyre_shape")});
        wheel.position = *PartPlace(std::string("Wheel_") + corner + "_");
        // The rim is a child without a place of its own, so it sits at the wheel's middle and
        // turns with it.
        wheel.children = {NamedNode(wheel.name + "_rim", {Trim(corner[1] == 'L' ? "rim_left" : "rim_right")})};
        nodes.push_back(std::move(wheel));
    }
    BdaeFile file;
    file.geometries = {{"traffic_body", 0, -1, BodyMesh(false)},
                       {"trim_shape", 0, -1, TrimMesh()},
                       {"window_shape", 0, -1, WindowMesh(false)},
                       {"tyre_shape", 0, -1, TyreMesh()},
                       {"rim_left", 0, -1, RimMesh(1.0f, true)},
                       {"rim_right", 0, -1, RimMesh(-1.0f, true)}};
    BdaeParameter diffuse;
    diffuse.name = "DiffSampler";
    diffuse.word08 = 11; // sampler2D
    diffuse.samplerImages = {0};
    // The effect list is the other way round from CarModelFile: the car effect is 0 and the road
    // effect 1. The paint therefore uses 0 and the trim 1.
    file.materials = {{"traffic_paint", "", "#CarPaint-fx", {diffuse}, 0}, TrimMaterial(1)};
    file.visualScenes = {{"scene", "Scene", std::move(nodes)}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    // `kind` picks the body texture, and values outside 0 to 4 are pulled to the nearest end.
    file.images = {{"traffic_body_image", TrafficTextureNames()[static_cast<std::size_t>(std::clamp(kind, 0, 4))], 0, 0}};
    file.effects = {MakeEngineEffectFiles().carEffect, MakeEngineEffectFiles().roadEffect};
    return file;
}

BdaeFile CarModelSection() {
    // The section is a single empty node named Interior, with no geometry.
    BdaeFile file = SceneWith({NamedNode("Interior")});
    return file;
}

const std::vector<std::string>& DriverModelFileNames() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names = {
        "Objects/driver_ace.bdae",   "Objects/driver_blaze.bdae", "Objects/driver_dusty.bdae",
        "Objects/driver_flint.bdae", "Objects/driver_gale.bdae",  "Objects/driver_jinx.bdae",
        "Objects/driver_knox.bdae",  "Objects/driver_nova.bdae",  "Objects/driver_rook.bdae",
        "Objects/driver_vega.bdae"};
    return names;
}

// Only a node named driver, with nothing to draw.
BdaeFile DriverModelFile() { return SceneWith({NamedNode("driver")}); }

} // namespace testsupport
