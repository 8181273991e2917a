#pragma once
// The minimap program's inputs, as the GLSL compiler reports them, told to
// the table-shader driver of a kit that draws with the GLSL effects.
#include "CTableShaderManager.h"

namespace gametest {

inline void DeclareMinimapInputs(testsupport::CTableShaderDriver& driver) {
    using namespace zorvex::video;
    driver.getTableShaders().setInputs("Minimap.vshMinimap.fsh",
                                       {{{"MaskSampler", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                         {"DifMatrix", 0, ESPVT_FLOAT4X4},
                                         {"DiffuseSampler", ESPT_TEXTURE, ESPVT_SAMPLER2D}},
                                        {}});
}

} // namespace gametest
