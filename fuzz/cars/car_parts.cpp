// The car model's binding of parts by node name: the first nine bytes are
// the car's set-up (local player, paint, resolver, damage model, kit mode
// and the four kit variants), the rest a node tree whose records each give
// a parent among the nodes made so far and a name, one of the names the
// binding looks for (with the level suffixes) or raw bytes. The car binds
// its parts, groups them under its body node, chooses kits and sets its
// wheels; the tree stays a tree throughout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInputReader.h"
#include "cars/RaceCar.h"
#include "world/RaceCarSetup.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

using zorvex::scene::ISceneNode;

std::vector<std::string> Names() {
    std::vector<std::string> names(kCarPartNames, kCarPartNames + kCarPartCount);
    names.push_back("HiRes");
    names.push_back("FullRes");
    for (int i = 34; i < kCarPartCount; ++i)
        for (const char* suffix : {"hires", "fullres"}) names.push_back(std::string(kCarPartNames[i]) + suffix);
    return names;
}

// The nodes below `node`, at most `limit`; -1 when a node repeats (a cycle)
// or the limit is passed.
int CountTree(ISceneNode* node, std::vector<ISceneNode*>& seen, std::size_t limit) {
    for (ISceneNode* known : seen)
        if (known == node) return -1;
    seen.push_back(node);
    if (seen.size() > limit) return -1;
    int count = 1;
    for (ISceneNode* child : node->getChildren()) {
        if (child->getParent() != node) return -1;
        const int below = CountTree(child, seen, limit);
        if (below < 0) return -1;
        count += below;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9 || size > 4096) return 0;
    static const std::vector<std::string> names = Names();
    fuzzsupport::InputReader in(data, size);
    RaceCarSetup setup;
    for (int b = 0; b < 9; ++b) setup[b] = in.U8();

    // The tree grows on the car's own (empty) root, which the first record
    // names; the car keeps owning it and what the construction hung on it.
    auto* car = new RaceCar(-1, RaceCarSetup(), 0, nullptr, 0, Car::kNobody);
    if (!car->m_sceneNode) {
        delete car;
        return 0;
    }
    car->m_setup = setup;
    std::vector<ISceneNode*> nodes;
    while (!in.Empty() && nodes.size() < 64) {
        const std::uint8_t kind = in.U8();
        const std::uint8_t parent = in.U8();
        std::string name;
        if (kind & 0x80) {
            const std::size_t length = in.U8() % 40;
            for (std::size_t k = 0; k < length && !in.Empty(); ++k) name += static_cast<char>(in.U8());
        } else {
            // The parent byte's top bit reaches the names past 127.
            name = names[(kind + (parent & 0x80u)) % names.size()];
        }
        if (nodes.empty()) {
            car->m_sceneNode->setName(name.c_str());
            nodes.push_back(car->m_sceneNode);
            continue;
        }
        auto* node = new zorvex::scene::CEmptySceneNode(-1);
        node->setName(name.c_str());
        node->setPosition({static_cast<float>(kind & 7), static_cast<float>(parent & 7), 0.f});
        nodes[(parent & 0x7f) % nodes.size()]->addChild(node);
        node->drop();
        nodes.push_back(node);
    }
    car->BindParts();
    car->GroupParts();
    std::vector<ISceneNode*> seen;
    if (CountTree(car->m_sceneNode, seen, 4096) < 0) std::abort();
    for (int slot = 0; slot < kCarPartCount; ++slot) {
        ISceneNode* part = car->GetPart(slot);
        if (!part) continue;
        // Every bound part hangs below the car's root.
        std::size_t steps = 0;
        ISceneNode* up = part;
        while (up && up != car->m_sceneNode && steps++ <= seen.size()) up = up->getParent();
        if (up != car->m_sceneNode) std::abort();
    }
    for (int side = 0; side < 4; ++side)
        for (int variant = 0; variant <= 4; ++variant) car->SetBodyKitChoice(side, variant);
    car->SetupWheelRecords();
    car->ResetWheelNodeHeights();
    delete car;
    return 0;
}
