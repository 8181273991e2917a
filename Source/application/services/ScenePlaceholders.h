#pragma once
// Stand-in for the garage scene until it is built: it loads in one step
// (recorded), creating its camera manager.
#include <string>

#include "world/GameScene.h"

class MenuGarageScene : public GameScene {
public:
    explicit MenuGarageScene(const char* name) : GameScene(name), m_name(name ? name : "") {}
    bool Load(int& step) override;

private:
    std::string m_name;
};
