#include "application/services/ScenePlaceholders.h"

#include "application/services/ServiceLog.h"

bool MenuGarageScene::Load(int& step) {
    services::Log("Scene.LoadMenu " + m_name);
    CreateCameraManager();
    ++step;
    return true;
}
