/*
 * Logs the road reflection and effect calls and tracks just an effect's name, parent and two state
 * flags; no particles are made.
 */
#include "application/services/RenderPlaceholders.h"

#include "application/services/ServiceLog.h"

void RoadReflectionSceneNode::PrepareChildren() {
    services::Log("Reflection.Prepare " + std::to_string(getChildren().size()));
}

EffectGroup::~EffectGroup() = default;

void EffectGroup::Clear() {
    m_parent = nullptr;
    m_name.clear();
    m_visible = true;
    m_emitting = true;
}

bool EffectGroup::Load(const char* name, int flags) {
    m_name = name ? name : "";
    services::Log("Effect.Load " + m_name + " " + std::to_string(flags));
    return true;
}

void EffectGroup::StopEmitters(bool stop) {
    // Passing false leaves the emitting state alone; only ResetEmitters or Clear turns it back on.
    if (stop) m_emitting = false;
    services::Log("Effect.Stop " + m_name);
}

void EffectGroup::ResetEmitters(bool reset) {
    (void)reset;
    m_emitting = true;
    services::Log("Effect.Reset " + m_name);
}
