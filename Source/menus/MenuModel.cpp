/*
 * Gives a menu anchor its scene node, either borrowed from the caller or made here and then owned.
 * The ownership flag decides what happens at the end: ReleaseNode takes an owned node out of the
 * scene and merely forgets a borrowed one. The destructor and SetNode both go through it.
 */
#include "menus/MenuModel.h"

#include "menus/MenuManager.h"
#include "render/RaceSceneManager.h"
#include "ui/UiHost.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

MenuModel::MenuModel(zorvex::scene::ISceneNode* node, int id, const std::string& name, int moveTime,
                     bool registerModel, int kind)
    : MenuItem(id, kind), m_moveTime(moveTime), m_name(name) {
    // A node passed in keeps its id and transform and stays the caller's.
    if (node) {
        m_node = node;
    } else {
        zorvex::scene::CSceneManager* scene = uihost::SceneManager();
        zorvex::scene::ISceneNode* root = scene ? scene->getRootSceneNode() : nullptr;
        if (auto* race = dynamic_cast<RaceSceneManager*>(scene))
            m_node = race->AddColladaScene(root, kDefaultModel, false, nullptr, nullptr, nullptr);
        if (!m_node) {
            // The default model did not load: an empty node keeps the anchor
            // readable.
            m_node = new zorvex::scene::CEmptySceneNode(-1);
            if (root) root->addChild(m_node);
        }
        m_node->setID(GetId());
        m_node->setPosition(zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
        const zorvex::core::quaternion rotation;  // no rotation
        m_node->setRotation(rotation);
        m_node->setScale(zorvex::core::vector3df(1.0f, 1.0f, 1.0f));
        m_ownsNode = true;
    }
    if (registerModel)
        if (MenuManager* menus = MenuManager::Peek()) menus->RegisterModel(this);
}

MenuModel::~MenuModel() { ReleaseNode(); }

void MenuModel::ReleaseNode() {
    if (m_node && m_ownsNode) {
        m_node->remove();
        m_node->drop();
    }
    m_node = nullptr;
    m_ownsNode = false;
}

void MenuModel::SetNode(zorvex::scene::ISceneNode* node, bool owns) {
    // The old node is released first, so the new one must not be the node already owned here.
    ReleaseNode();
    m_node = node;
    m_ownsNode = owns;
}
