#pragma once
// The garage scene's two sections, as the game ships them in "Scene.zip":
// zip-wrapped .bdae files, each with its "dependancies.txt" texture list.
// The static section holds a floor mesh, a road mesh, a sky standing far
// down the road and a reflection node, the three car positions, the two
// service-effect nodes, the garage camera's orbit dummies, the eight
// menu-slot dummies and "camera02_node" carrying the front end's camera (a
// collada camera looking down the road at the car on the platform) with the
// clips of the front end's three camera sets; the loopable section a road
// and a verge wide enough to reach the horizon.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

struct GarageSceneLayout {
    // Positions of "Car_PositionGarage01_node" to "...03_node".
    std::array<float, 3> carPositions[3] = {{0, 0, 0}, {-6, 0, 20}, {6, 0, 30}};
};

// The node names of the static section that the game looks up.
std::vector<std::string> GarageStaticNodeNames();
BdaeFile GarageStaticSection(const GarageSceneLayout& layout = {});
BdaeFile GarageLoopSection();
// The texture names each section's dependency list gives (all ".tga").
std::vector<std::string> GarageSectionTextures(bool loopSection);
// A section file: the .bdae wrapped in a zip with its dependency list.
std::vector<std::uint8_t> GarageSectionFile(const BdaeFile& section, const std::vector<std::string>& textures);
// "Scene.zip" under `folder`: both sections in "Scene/MenuGarage/" and
// their textures.
bool WriteGarageSceneSample(const std::string& folder, std::string& error);

} // namespace testsupport
