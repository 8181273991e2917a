/*
 * Draws debug lines and triangles, searches and walks scene trees, and turns XML elements into
 * typed attributes. Both draw functions pass a callable to drawDebug, which sets the driver state
 * around it and puts the depth test back. The tree searches share findFirst and the recursive
 * setters share forEachNode, so the visiting order is decided in those two templates.
 */
#include "render/DebugDrawing.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "application/GameUtils.h"
#include "render/RaceSceneManager.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

// The result is null when there is neither a given driver nor a race scene manager, so the caller
// has to test it.
video::IVideoDriver* driverOr(video::IVideoDriver* driver) {
    if (driver) return driver;
    RaceSceneManager* smgr = GetRaceSceneManager();
    return smgr ? smgr->getVideoDriver() : nullptr;
}

// Sets up the coloured material and the identity world transformation,
// switches the depth test off unless kept, draws, and restores the test.
template <class Draw>
void drawDebug(video::IVideoDriver* driver, video::SColor colour, bool keepDepthTest, Draw draw) {
    driver = driverOr(driver);
    if (!driver) return;
    const bool depthTest = driver->getDepthTestEnable();
    if (video::CMaterialRendererManager* manager = driver->getMaterialRendererManager()) {
        const boost::intrusive_ptr<video::CMaterial> material = manager->createMaterialInstance(2, 1);
        driver->setTransform(1, core::CMatrix4<f32>());
        if (material) {
            // The colour reaches the lines through the material, which is why the draw callbacks
            // get white for their vertices.
            material->setParameterColor(material->getParameterIDByKey(6), 0, colour);
            driver->setMaterial(material, material->getTechnique());
        }
    } else {
        driver->setTransform(1, core::CMatrix4<f32>());
    }
    if (!keepDepthTest) driver->setDepthTestEnable(false);
    draw(*driver, video::SColor(255, 255, 255, 255));
    driver->setDepthTestEnable(depthTest);
}

// The first match ends the search, so the children of a matching node are not looked at. A null
// node gives null.
template <class Test>
scene::ISceneNode* findFirst(scene::ISceneNode* node, const Test& test) {
    if (!node) return nullptr;
    if (test(node)) return node;
    for (scene::ISceneNode* child : node->getChildren())
        if (scene::ISceneNode* found = findFirst(child, test)) return found;
    return nullptr;
}

template <class Visit>
void forEachNode(scene::ISceneNode* node, const Visit& visit) {
    if (!node) return;
    visit(node);
    for (scene::ISceneNode* child : node->getChildren()) forEachNode(child, visit);
}

bool sameWide(const wchar_t* a, const wchar_t* b) { return a && std::wcscmp(a, b) == 0; }

// Each character's low byte.
std::string narrow(const wchar_t* text) {
    // Null text gives an empty string. Characters above 0xFF lose their upper bits: 0x0141 becomes
    // 0x41, the letter A.
    std::string out;
    for (; text && *text; ++text) out.push_back(char(std::uint8_t(*text)));
    return out;
}

using FromText = void (io::IAttributes::*)(const char*, const wchar_t*, bool);
struct ElementKind {
    const wchar_t* Element;
    FromText Add;
};
// A new element type whose adder has the FromText signature needs only a row here. "group" and
// "enum" are handled in ReadAttributeElement because their calls take other arguments.
const ElementKind kElementKinds[] = {
    {L"color", &io::IAttributes::addColorFromText},
    {L"colorf", &io::IAttributes::addColorfFromText},
    {L"float", &io::IAttributes::addFloatFromText},
    {L"int", &io::IAttributes::addIntFromText},
    {L"bool", &io::IAttributes::addBoolFromText},
    {L"string", &io::IAttributes::addStringW},
    {L"texture", &io::IAttributes::addTextureFromText},
    {L"vector3d", &io::IAttributes::addVector3dFromText},
    {L"vector4d", &io::IAttributes::addVector4dFromText},
    {L"position", &io::IAttributes::addPositionFromText},
    {L"rect", &io::IAttributes::addRectFromText},
    {L"matrix", &io::IAttributes::addMatrixFromText},
    {L"quaternion", &io::IAttributes::addQuaternionFromText},
    {L"box3d", &io::IAttributes::addBBoxFromText},
    {L"plane", &io::IAttributes::addPlaneFromText},
    {L"triangle", &io::IAttributes::addTriangleFromText},
    {L"line2d", &io::IAttributes::addLine2dFromText},
    {L"line3d", &io::IAttributes::addLine3dFromText},
};

} // namespace

void DrawDebugTriangle(const core::triangle3df& triangle, video::SColor colour, video::IVideoDriver* driver) {
    drawDebug(driver, colour, false, [&](video::IVideoDriver& d, video::SColor white) {
        d.draw3DLine(triangle.pointA, triangle.pointB, white);
        d.draw3DLine(triangle.pointB, triangle.pointC, white);
        d.draw3DLine(triangle.pointC, triangle.pointA, white);
    });
}

void DrawDebugLine(const core::line3df& line, video::SColor colour, bool depthTested, video::IVideoDriver* driver) {
    drawDebug(driver, colour, depthTested,
              [&](video::IVideoDriver& d, video::SColor white) { d.draw3DLine(line.start, line.end, white); });
}

// Both vectors must have unit length: e is then the cosine of the angle between them, which the
// thresholds and the formula below rely on.
void MakeRotationBetween(const core::vector3df& f, const core::vector3df& t, core::CMatrix4<float>& out) {
    const float e = f.dotProduct(t);
    // Directions within about 2.6 degrees count as equal. Closer to zero the cross product
    // vanishes, and the division by its squared length further down would break.
    if (e >= 0.999f) {
        out.makeIdentity();
        return;
    }
    // Nearly opposite vectors give no usable cross product, so an axis is built instead: u is
    // perpendicular to f, v to both, and the matrix keeps v while negating f and u, a half turn
    // about v. With f = (1, 0, 0) the first u is zero, the second is (0, 0, 1), v is (0, 1, 0) and
    // the diagonal becomes -1, 1, -1.
    if (e <= -0.999f) {
        core::vector3df u(0.f, f.Z, -f.Y);
        if (u.getLengthSQ() < 0.001f) u = core::vector3df(-f.Z, 0.f, f.X);
        u.normalize();
        const core::vector3df v = u.crossProduct(f);
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 3; ++c) out(r, c) = v[r] * v[c] - f[r] * f[c] - u[r] * u[c];
        return;
    }
    const core::vector3df v = f.crossProduct(t);
    // Equals 1 / (1 + e) for unit vectors. Turning (1, 0, 0) onto (0, 1, 0) gives e = 0, v = (0,
    // 0, 1) and h = 1, so the first column becomes (0, 1, 0), the target.
    const float h = (1.f - e) / v.getLengthSQ();
    out(0, 0) = e + h * (v.X * v.X);
    out(0, 1) = h * v.X * v.Y - v.Z;
    out(0, 2) = h * v.X * v.Z + v.Y;
    out(1, 0) = h * v.X * v.Y + v.Z;
    out(1, 1) = e + h * (v.Y * v.Y);
    out(1, 2) = h * v.Y * v.Z - v.X;
    out(2, 0) = h * v.X * v.Z - v.Y;
    out(2, 1) = h * v.Y * v.Z + v.X;
    out(2, 2) = e + h * (v.Z * v.Z);
}

scene::ISceneNode* FindNodeByName(const char* name, scene::ISceneNode* node) {
    if (!name) return nullptr;
    return findFirst(node, [&](scene::ISceneNode* n) { return n->getName() && std::strcmp(n->getName(), name) == 0; });
}

scene::ISceneNode* FindCameraNode(scene::ISceneNode* node, const char* name) {
    return findFirst(node, [&](scene::ISceneNode* n) {
        return n->getType() == collada::ESNT_COLLADA_CAMERA &&
               (!name || (n->getName() && std::strcmp(n->getName(), name) == 0));
    });
}

// Skinned and modular skinned meshes do not match here, although SetMeshRenderingLayer includes
// them.
scene::ISceneNode* FindFirstMeshNode(scene::ISceneNode* node) {
    return findFirst(node, [](scene::ISceneNode* n) { return n->getType() == collada::ESNT_COLLADA_MESH; });
}

void SetMeshRenderingLayer(scene::ISceneNode* node, s32 layer) {
    forEachNode(node, [&](scene::ISceneNode* n) {
        const u32 type = n->getType();
        if (type == collada::ESNT_COLLADA_MESH || type == collada::ESNT_COLLADA_SKINNED_MESH ||
            type == collada::ESNT_COLLADA_MODULAR_SKINNED_MESH)
            n->setRenderingLayer(layer);
    });
}

void SetAutomaticCullingRecursive(s32 mode, scene::ISceneNode* node) {
    forEachNode(node, [&](scene::ISceneNode* n) { n->setAutomaticCulling(mode); });
}

void UpdateAbsolutePositionChain(scene::ISceneNode* node) {
    std::vector<scene::ISceneNode*> chain;
    for (; node; node = node->getParent()) chain.push_back(node);
    // Parents go first because a child's absolute transformation is built from its parent's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->updateAbsolutePosition(false);
}

int RandomBelow(int n) { return n <= 0 ? 0 : Random() % n; }

// b itself is excluded, and the span is 64-bit because b - a can overflow an int. With a = 5, b =
// 8 and a random value of 10, 10 % 3 = 1 gives 6.
int RandomRange(int a, int b) {
    const std::int64_t span = std::int64_t(b) - a;
    return span <= 0 ? 0 : int(a + Random() % span);
}

bool NearlyEqualXY(const core::vector3df& a, const core::vector3df& b, float tolerance) {
    return std::fabs(a.X - b.X) <= 0.1f && std::fabs(a.Y - b.Y) <= 0.1f && std::fabs(a.Z - b.Z) <= tolerance;
}

void ReadAttributeElement(io::IXMLReader* reader, io::IAttributes* attributes) {
    if (!reader || !attributes) return;
    const wchar_t* element = reader->getNodeName();
    const std::string name = narrow(reader->getAttributeValue(L"name"));
    const wchar_t* raw = reader->getAttributeValue(L"value");
    // A missing value is read as empty text, so the calls below get a valid string.
    const wchar_t* value = raw ? raw : L"";
    // This only enters the group; leaving it is up to the caller.
    if (sameWide(element, L"group")) {
        attributes->enterGroup(name.c_str());
        return;
    }
    if (sameWide(element, L"enum")) {
        attributes->addEnum(name.c_str(), narrow(value).c_str(), nullptr, false);
        return;
    }
    for (const ElementKind& kind : kElementKinds)
        if (sameWide(element, kind.Element)) {
            (attributes->*kind.Add)(name.c_str(), value, false);
            return;
        }
}
