#pragma once
// The sample race-car models: for every car of the car table the model
// section its .car file embeds (section 3) and the three model files beside
// it ("<car>_hires.bdae", "<car>_fullres.bdae",
// "<car>_fullres_nodamage.bdae"), and the ten driver models of "Objects.zip".
// Every model carries all named parts of a race car: the body meshes, the
// light glows and dummies, windows, rims and tyres, the three variants of
// each body-kit side (with a one-target damage morph
// "<part>-mesh-morpher" in the files with damage) and the damage pieces.
// A car is 4.4 m long and 1.9 m wide, its nose along +z, left at +x (the
// screen's left seen from behind), wheels of radius 0.33 m at (+-0.8, 0.33,
// +-1.3): a painted shell with wheel
// arches, a cabin with glass (the windows part), bumpers, grille, lamps and
// number plate (a child "<body>_trim" of the body node), tyres and spoked
// rims centred on their nodes (so that they turn and steer in place), lamp
// glows centred on their nodes (the game hangs them under the light
// dummies, which sit on the lamps). The high-detail model (the player's)
// carries stripes of paint colour 2 over bonnet, roof and boot.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

enum class CarModelKind { HiRes, FullRes, FullResNoDamage };

// The node names of a model file of that kind, in file order (all direct
// children of the scene).
std::vector<std::string> CarModelPartNames(CarModelKind kind);
// A model file; `leaveOut` names parts the file lacks. With a `bodyTexture`
// the body node ("HiRes" or "FullRes") draws a textured body mesh under the
// material "car_body" (effect "CarPaint-fx", support/EngineEffectFiles.h)
// whose "DiffSampler" names that image file.
BdaeFile CarModelFile(CarModelKind kind, const std::vector<std::string>& leaveOut = {},
                      const std::string& bodyTexture = {});
// The body texture a sample car's models name: "<stem>_Body.NOPVR.tga".
std::string CarBodyTextureName(const std::string& stem);

// The body and mask images of a sample car ("<stem>" the .car file's name
// without ".car"), by file name: 32-bit "<stem>_Body.NOPVR.tga" and
// "<stem>_Body.tga" of 8 x 8 pixels and "<stem>_Body1024.tga" of 16 x 16;
// 24-bit "<stem>_mask.NOPVR.tga" and "<stem>_Mask.tga" of 8 x 8. A body
// pixel in column x is grey CarBodyGrey(x, width) with alpha 255 (no two
// neighbouring columns of the 8-wide images alike: three light levels of
// colour 1, three of colour 2, a dark and a light trim grey; the model's
// faces sample the middle of one column); the masks weigh by column:
// columns 0-2 colour 1 (0, 255, 0), 3-5 colour 2 (0, 0, 255), 6-7 kept
// (255, 0, 0), as (red, green, blue).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> CarBodyImageFiles(const std::string& stem);
int CarBodyGrey(int x, int width);
// The mask weights (keep, colour 1, colour 2) of column x of an 8-wide mask.
std::array<std::uint8_t, 3> CarMaskWeights(int x);
// A traffic car model of a kind 0 to 4 (plainer than a race car): a node
// "Body" holding the body and cabin mesh "Body_mesh" (the race cars' shape,
// one colour, no stripes) under "CarPaint-fx" with the kind's texture
// (TrafficTextureNames, support/TrackSampleScenes.h) as its "DiffSampler",
// its glass, bumpers and lamps beside it ("Body_trim", "Body_glass"), and the
// wheels "Wheel_FL", "Wheel_FR", "Wheel_BL", "Wheel_BR" (a tyre with a plain
// rim "<wheel>_rim" below it, centred on the node: front +Z, left +X) with
// their hub 0.33 m up.
BdaeFile TrafficCarScene(int kind);
// The embedded model section: the interior (a node "Interior").
BdaeFile CarModelSection();
// The file name ending of a kind ("_hires.bdae", ...).
const char* CarModelFileEnding(CarModelKind kind);
// The driver model files ("Objects/driver_<name>.bdae"), by driver index,
// and a driver model (a node "driver").
const std::vector<std::string>& DriverModelFileNames();
BdaeFile DriverModelFile();

} // namespace testsupport
