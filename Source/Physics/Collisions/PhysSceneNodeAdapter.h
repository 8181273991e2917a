#pragma once
// The physics engine's view of a real engine scene node: name, extra text,
// pose and drawing go straight to the node. The adapter holds one reference
// to the node for its lifetime.
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "zorvex/scene/ISceneNode.h"

#include <cstdint>

class PhysSceneNodeAdapter : public IPhysSceneNode
{
public:
    explicit PhysSceneNodeAdapter(zorvex::scene::ISceneNode* node) : m_node(node)
    {
        if (m_node)
            m_node->grab();
    }
    ~PhysSceneNodeAdapter() override
    {
        if (m_node)
            m_node->drop();
    }
    PhysSceneNodeAdapter(const PhysSceneNodeAdapter&) = delete;
    PhysSceneNodeAdapter& operator=(const PhysSceneNodeAdapter&) = delete;

    zorvex::scene::ISceneNode* GetNode() const { return m_node; }

    const char* GetName() const override { return m_node ? m_node->getName() : ""; }
    const char* GetExtraText() const override { return m_node ? m_node->getExtraDataText() : nullptr; }
    void SetPosition(const PhysVec3& position) override
    {
        if (m_node)
            m_node->setPosition(position);
    }
    void SetRotation(const PhysQuat& rotation) override
    {
        if (m_node)
            m_node->setRotation(rotation);
    }
    void UpdateAbsolutePosition() override
    {
        if (m_node)
            m_node->updateAbsolutePosition(false);
    }
    // The physics draw renders with the render data 1.
    void Render() override
    {
        if (m_node)
            m_node->render(reinterpret_cast<void*>(std::uintptr_t(1)));
    }

private:
    zorvex::scene::ISceneNode* m_node;
};
