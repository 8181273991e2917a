#pragma once
// An anchor of the 3D menu scene: a named scene node where menu pages rest
// and between which they fly, with the time a page takes to move onto it. It
// draws nothing and takes no touches or commands. Without a node it loads the
// default indicator model at the scene's origin (an empty node when that
// model does not load) and removes it again.
#include <string>

#include "menus/MenuItem.h"

namespace zorvex::scene {
class ISceneNode;
}

class MenuModel : public MenuItem {
public:
    static constexpr const char* kDefaultModel = "Scene/CarInteriors/standard_indicator.bdae";

    // Registered with the menu manager's anchors when asked to.
    MenuModel(zorvex::scene::ISceneNode* node, int id, const std::string& name, int moveTime, bool registerModel,
              int kind);
    ~MenuModel() override;

    void Init() override {}
    void Update(int) override {}
    void Draw() override {}
    void OnCommand(const std::string&, float) override {}
    void SetEnabled(bool) override {}

    // Removes an owned node from the scene first; a node not owned is only
    // forgotten.
    virtual void SetNode(zorvex::scene::ISceneNode* node, bool owns);
    virtual zorvex::scene::ISceneNode* GetNode() const { return m_node; }

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    int GetMoveTime() const { return m_moveTime; }
    bool OwnsNode() const { return m_ownsNode; }

private:
    void ReleaseNode();

    zorvex::scene::ISceneNode* m_node = nullptr;
    int m_moveTime;
    std::string m_name;
    bool m_ownsNode = false;
};
