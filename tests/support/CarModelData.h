#pragma once
// The sample race-car models: for every car of the car table the model
// section its .car file embeds (section 3) and the three model files beside
// it ("<car>_hires.bdae", "<car>_fullres.bdae",
// "<car>_fullres_nodamage.bdae"), and the ten driver models of "Objects.zip".
// Every model carries all named parts of a race car: the body meshes, the
// light glows and dummies, windows, rims and tyres, the three variants of
// each body-kit side (with a one-target damage morph
// "<part>-mesh-morpher" in the files with damage) and the damage pieces.
#include <string>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

enum class CarModelKind { HiRes, FullRes, FullResNoDamage };

// The node names of a model file of that kind, in file order (all direct
// children of the scene).
std::vector<std::string> CarModelPartNames(CarModelKind kind);
// A model file; `leaveOut` names parts the file lacks.
BdaeFile CarModelFile(CarModelKind kind, const std::vector<std::string>& leaveOut = {});
// The embedded model section: the interior (a node "Interior").
BdaeFile CarModelSection();
// The file name ending of a kind ("_hires.bdae", ...).
const char* CarModelFileEnding(CarModelKind kind);
// The driver model files ("Objects/driver_<name>.bdae"), by driver index,
// and a driver model (a node "driver").
const std::vector<std::string>& DriverModelFileNames();
BdaeFile DriverModelFile();

} // namespace testsupport
