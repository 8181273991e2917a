// A HUD frame (Update and Render of a lap race with brake and acceleration
// zones) against issuing the same sprite paints, font draws and rev-meter
// draw directly (target: at most 1.5 times the reference), and the minimap's
// Draw with ten racers against writing the same 64 vertices and making the
// same three draws directly (at most 1.2 times). The game runs from the
// sample data on a recording driver that builds the effects' techniques
// (its record of calls is emptied before every frame on both sides).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "profile/Settings.h"
#include "states/ScreenTable.h"
#include "support/game/BareRaceCar.h"
#include "support/game/GameTestKit.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/hud/Hud.h"
#include "ui/hud/Minimap.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

// The game with a track scene of ten racers, made once for the run.
class BenchRace {
public:
    BenchRace() {
        gametest::KitOptions options;
        options.glslEffects = true;
        m_kit.Start(options);
        ClearStateTables();
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        m_kit.game().LoadScene();
        auto& track = static_cast<TrackScene&>(*m_kit.game().GetScene());
        for (int i = 0; i < 10; ++i) {
            auto* car = gametest::NewBareRaceCar();
            car->SetRacePosition(i + 1);
            car->SetPosition(core::vector3df(1700.0f + 20.0f * i, 0.0f, 300.0f - 15.0f * i));
            track.AddRacer(car);
        }
        *GetRacer(0)->GetNitroChargesPtr() = 3;
        m_kit.game().SetRaceType(0);
        m_kit.game().GetSettings()->SetInt(0, 1);
    }
    ~BenchRace() {
        Hud::Instance(true);
        ResetStateTables();
        m_kit.Stop();
    }
    gametest::GameKit& kit() { return m_kit; }

private:
    gametest::GameKit m_kit;
};

BenchRace& Race() {
    static BenchRace race;
    return race;
}

void BM_HudFrame(benchmark::State& state) {
    Race();
    Hud& hud = *Hud::GetInstance();
    hud.Load();
    hud.revMeter->SetFading(false);
    hud.revMeter->SetAlpha(255);
    for (auto _ : state) {
        Race().kit().driver().clearCalls();
        hud.revMeter->SetValue(static_cast<float>(state.iterations() % 100));
        hud.Update(16);
        hud.Render();
    }
}
BENCHMARK(BM_HudFrame);

// The floor: the paints, text draws and the rev meter's draw the frame makes.
void BM_HudFrameReference(benchmark::State& state) {
    Race();
    SpriteManager* sprites = SpriteManager::Peek();
    Sprite* sheet = sprites->FindSprite(kHudSheet);
    if (!sheet) {
        sprites->LoadSprite(kHudSheet, kHudSheetImage, false);
        sheet = sprites->FindSprite(kHudSheet);
    }
    auto* font = dynamic_cast<SpriteFont*>(sprites->GetSprite("Sprites/menu_font_medium.bsprite"));
    HudRevMeter meter;
    meter.SetFading(false);
    meter.SetAlpha(255);
    meter.SetValue(50.0f);
    const char* texts[2] = {"Pos 1/10", "Lap 1/3"};
    for (auto _ : state) {
        Race().kit().driver().clearCalls();
        Sprite::ResetDrawSettings();
        sheet->PaintFrame(17, 860, 270, 0, 0, 0, 255);
        sheet->PaintFrame(13, 910, 270, 0, 0, 0, 255);
        sheet->PaintFrame(2, 0, 0, 0, 0, 0, 255);
        meter.SetValue(static_cast<float>(state.iterations() % 100));
        meter.Draw();
        sheet->PaintFrame(29, 480, 208, 0, 0, 0, 255);
        font->DrawString(texts[0], 50, 25, 16, 255, 0, 65536, nullptr);
        font->DrawString(texts[1], 905, 25, 18, 255, 0, 65536, nullptr);
    }
}
BENCHMARK(BM_HudFrameReference);

void BM_MinimapDraw(benchmark::State& state) {
    Race();
    Minimap& minimap = *Race().kit().game().GetMinimap();
    minimap.Load(0);
    minimap.SetVisible(true);
    for (auto _ : state) {
        Race().kit().driver().clearCalls();
        minimap.Draw();
    }
    state.counters["markers"] = minimap.GetMarkerCount();
}
BENCHMARK(BM_MinimapDraw);

// The same 64 vertices copied into a buffer and the same three draws.
void BM_MinimapDrawReference(benchmark::State& state) {
    Race();
    Minimap& minimap = *Race().kit().game().GetMinimap();
    minimap.Load(0);
    minimap.SetVisible(true);
    minimap.Draw();
    video::IVideoDriver* driver = GetVideoDriver();
    std::vector<Minimap::Vertex> prepared(minimap.GetVertices(), minimap.GetVertices() + Minimap::kVertexCount);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, true);
    void* block = memory::allocate(sizeof(Minimap::Vertex) * Minimap::kVertexCount);
    buffer->reset(sizeof(Minimap::Vertex) * Minimap::kVertexCount, block, true);
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateWithTexCoords(2, 0);
    streams->setStream(0, video::SVertexStream(buffer, 0, video::EVAVT_FLOAT, 3, 28), false);
    streams->setStream(1, video::SVertexStream(buffer, 12, video::EVAVT_FLOAT, 2, 28), false);
    streams->setStream(2, video::SVertexStream(buffer, 20, video::EVAVT_FLOAT, 2, 28), false);
    streams->setVertexCount(Minimap::kVertexCount);
    const boost::intrusive_ptr<video::CMaterial>& material = minimap.GetMaterial();
    const u16 diffuse = material->getParameterID("diffuse-sampler");
    const u16 matrix = material->getParameterID("DifMatrix");
    core::CMatrix4<float> identity;
    identity.makeIdentity();
    const int markers = minimap.GetMarkerCount();
    for (auto _ : state) {
        Race().kit().driver().clearCalls();
        driver->beginScene2D();
        material->setParameterMatrix(matrix, 0, minimap.GetMapMatrix());
        material->setParameter(diffuse, 0, minimap.GetMapTexture());
        driver->setMaterial(material, 0);
        driver->draw(streams, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, 0, 4));
        std::memcpy(buffer->getData(), prepared.data(), sizeof(Minimap::Vertex) * Minimap::kVertexCount);
        buffer->markDirty();
        material->setParameterMatrix(matrix, 0, identity);
        material->setParameter(diffuse, 0, minimap.GetMarkerTexture(0));
        driver->setMaterial(material, 0);
        driver->draw(streams, video::CPrimitiveStream(video::EPT_TRIANGLES, 4, 10));
        material->setParameter(diffuse, 0, minimap.GetMarkerTexture(1));
        driver->setMaterial(material, 0);
        driver->draw(streams, video::CPrimitiveStream(video::EPT_TRIANGLES, 10, 10 + 6 * markers));
        driver->endScene2D();
    }
    state.counters["markers"] = markers;
}
BENCHMARK(BM_MinimapDrawReference);

} // namespace

BENCHMARK_MAIN();
