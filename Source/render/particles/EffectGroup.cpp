// Effect groups: building an effect's emitters and driving them together.
#include "render/particles/EffectGroup.h"

#include "render/particles/ByteStream.h"
#include "render/particles/EffectManager.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "world/RaceWorld.h"
#include "zorvex/core/log.h"

EffectGroup::~EffectGroup() { RemoveNodes(); }

// The list is emptied before any node is touched, so the group no longer refers to nodes being
// released. remove detaches a node from its parent; drop then gives up the reference held since
// new, and comes last because the node may die with it.
void EffectGroup::RemoveNodes() {
    std::vector<ParticleEffectSceneNode*> nodes;
    nodes.swap(m_nodes);
    for (ParticleEffectSceneNode* node : nodes) {
        node->remove();
        node->drop();
    }
}

void EffectGroup::Load(const char* name, bool visible) {
    m_name = name ? name : "";
    ApplyApplicationPath();
    if (!m_loaded) {
        if (!m_parent) {
            zorvex::core::logText(("Effect group " + m_name + " has no parent: not built").c_str(),
                                  zorvex::ELL_WARNING);
            return;
        }
        // The reader is shared by the whole library and stands at this effect's record, so Build
        // must consume it before another FindEffect moves the cursor.
        if (ByteStreamReader* reader = EffectManager::GetInstance()->FindEffect(m_name.c_str())) Build(*reader);
    }
    if (visible) {
        SetVisible(true);
        ResetEmitters(false);
    } else {
        SetVisible(false);
    }
    // Also reached when the name was not found: the group then counts as loaded with no nodes, and
    // later calls just show or hide it.
    m_loaded = true;
}

void EffectGroup::Build(ByteStreamReader& reader) {
    // The name stored in the record replaces the one passed to Load.
    reader.ReadString16(m_name);
    RemoveNodes();
    // Taken as signed, so a count with the top bit set is negative and the loop does not run; a
    // failed read gives 0.
    const std::int32_t count = std::int32_t(reader.ReadU32());
    for (std::int32_t i = 0; i < count && !reader.HasError(); ++i) {
        // A node record takes far more than a byte: a count beyond the bytes
        // left is a broken record.
        if (reader.Remaining() == 0) {
            reader.SetError();
            break;
        }
        auto* node = new ParticleEffectSceneNode(true, -1);
        // The node is listed before its record is read, so RemoveNodes will release it even if
        // loading breaks off. Such a node stays in the group, visible under the parent.
        m_nodes.push_back(node);
        m_parent->addChild(node);
        node->CreateRenderData();
        const bool whole = node->LoadFromStream(reader);
        node->setVisible(true);
        // After a broken record the cursor is not known to stand at the start of the next one, so
        // reading on would decode the wrong bytes.
        if (!whole) break;
    }
    if (reader.HasError())
        zorvex::core::logText(("Effect " + m_name + ": broken record, later emitters left out").c_str(),
                              zorvex::ELL_WARNING);
}

void EffectGroup::SetVisible(bool visible) {
    for (ParticleEffectSceneNode* node : m_nodes) node->setVisible(visible);
}

void EffectGroup::ResetEmitters(bool clearParticles) {
    for (ParticleEffectSceneNode* node : m_nodes) node->ResetEmitter(clearParticles);
}

void EffectGroup::StopEmitters(bool stop) {
    for (ParticleEffectSceneNode* node : m_nodes) node->SetStopped(stop);
}

void EffectGroup::Update(float dt) {
    for (ParticleEffectSceneNode* node : m_nodes) {
        // The transform is refreshed before the frame step so that the step can see a position or
        // rotation set earlier in the same frame.
        node->updateAbsolutePosition(false);
        node->Update(dt);
    }
}

void EffectGroup::SetPosition(const zorvex::core::vector3df& position) {
    for (ParticleEffectSceneNode* node : m_nodes) node->setPosition(position);
}

void EffectGroup::SetRotation(const zorvex::core::quaternion& rotation) {
    for (ParticleEffectSceneNode* node : m_nodes) node->setRotation(rotation);
}

bool EffectGroup::IsFinished() const {
    for (ParticleEffectSceneNode* node : m_nodes)
        if (!node->IsFinished()) return false;
    return true;
}

bool EffectGroup::IsAnyVisible() const {
    for (ParticleEffectSceneNode* node : m_nodes)
        if (node->isVisible()) return true;
    return false;
}

void EffectGroup::SetNodeColor(const char* nodeName, zorvex::video::SColor colour) {
    if (!nodeName) return;
    for (ParticleEffectSceneNode* node : m_nodes) {
        if (std::string(node->getName()) == nodeName) {
            // Giving both ends of the start colour range the same value leaves no spread between
            // particles.
            node->SetMinStartColor(colour);
            node->SetMaxStartColor(colour);
            return;
        }
    }
}
