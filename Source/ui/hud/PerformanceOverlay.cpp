/*
 * Collects frame rate, draw call and primitive figures from the video driver and shows them as
 * three bar graphs with minimum, average and maximum beside each. Start empties the series, Sample
 * adds one entry to each of them per call, and Stop computes the statistics and builds the bars
 * that Draw paints while the overlay is visible. Layout has to run before Stop, because the number
 * and height of the bars are worked out in pixels of the graph's area at that moment. With the
 * initial empty area, Build makes labels but no bars.
 */
#include "ui/hud/PerformanceOverlay.h"

#include <algorithm>
#include <sstream>

#include "application/Game.h"
#include "ui/UiHost.h"
#include "zorvex/IDevice.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using video::SColor;

namespace {

const SColor kGraphColour(128, 255, 255, 255);
const SColor kGridColour(255, 0, 0, 0);
const SColor kTextColour(255, 255, 255, 255);
constexpr u16 kDiffuseColourKey = 6;
constexpr u16 kTextureKey = 2;

// Walks from the game to the skin's font and gives null as soon as one link is missing. Callers
// then leave out the text but still draw the bars.
gui::IGUIFont* SkinFont() {
    Game* game = Game::GetInstance();
    IDevice* device = game ? game->GetDevice() : nullptr;
    gui::IGUIEnvironment* gui = device ? device->getGUIEnvironment() : nullptr;
    gui::IGUISkin* skin = gui ? gui->getSkin() : nullptr;
    return skin ? skin->getFont() : nullptr;
}

// One colour at all four corners makes the gradient rectangle a plain one.
void Fill(video::IVideoDriver* driver, int x1, int y1, int x2, int y2, SColor colour) {
    const core::rect<s32> r(x1, y1, x2, y2);
    const SColor corners[4] = {colour, colour, colour, colour};
    driver->draw2DRectangle(r, r, corners, nullptr);
}

} // namespace

// ---- PerformanceGraph ------------------------------------------------------------------

PerformanceGraph::PerformanceGraph(const wchar_t* title) : m_title(title ? title : L"") {}

void PerformanceGraph::Clear() {
    m_bars.clear();
    m_labels.clear();
    m_barWidth = 1;
}

// Appends gridLines + 1 labels without emptying the list, so Clear must come first. The step is a
// whole number: 0 to 60 in 5 steps gives 0, 12, 24, 36, 48 and 60.
void PerformanceGraph::MakeLabels(int low, int high) {
    const int step = (high - low) / m_gridLines;
    for (int i = 0; i <= m_gridLines; ++i) m_labels.push_back(std::to_wstring(low + i * step));
}

// With no samples it returns before Clear, so the bars and labels of an earlier build stay.
// Otherwise the old ones are replaced, even when the area turns out to have no room for bars.
void PerformanceGraph::Build(const std::vector<int>& samples, int scaleMax) {
    if (samples.empty()) return;
    Clear();
    MakeLabels(0, scaleMax);
    const int room = m_area.getWidth() - m_axisWidth;
    // At most one bar per pixel of room. 600 samples in 300 pixels make 300 bars of 2 samples
    // each; 100 samples make 100 bars of one sample, each 3 pixels wide.
    const int n = std::min<int>(room, static_cast<int>(samples.size()));
    // An area no wider than the axis strip gives n of 0 or less, which must not reach the
    // divisions by n below.
    if (n <= 0) return;
    const int group = static_cast<int>(samples.size()) / n;
    for (int i = 0; i < n; ++i) {
        const std::size_t first = static_cast<std::size_t>(i) * static_cast<std::size_t>(group);
        const int count = std::min<int>(group, static_cast<int>(samples.size() - first));
        // Whole numbers throughout, summed wide enough for a busy scene; a
        // scale of 0 (a series of zeros) gives flat bars.
        unsigned long long sum = 0;
        for (int k = 0; k < count; ++k) sum += static_cast<unsigned>(samples[first + static_cast<std::size_t>(k)]);
        const unsigned long long average = sum / static_cast<unsigned long long>(std::max(count, 1));
        const long long height = m_area.getHeight();
        // Multiplied before dividing, in 64 bits, so the fraction is not lost early: height 120,
        // average 30 and scale 60 give a bar of 60 pixels.
        m_bars.push_back(scaleMax > 0 ? static_cast<int>(height * static_cast<long long>(average) / scaleMax) : 0);
    }
    // Never below 1, since n is at most room.
    m_barWidth = room / n;
}

// Paints in the area's pixels with the bars stored by Build. Both early returns come before any
// driver state is touched, so nothing has to be undone there.
void PerformanceGraph::Draw() {
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    boost::intrusive_ptr<video::CMaterial> material2D = driver->get2DMaterial(nullptr, false);
    if (!material2D) return;
    boost::intrusive_ptr<video::CMaterial> flat;
    if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
        flat = renderers->createMaterialInstance(0);
    if (flat) {
        flat->setTechnique(1);
        // The colour parameter is looked up once.
        static const u16 colour = flat->getParameterIDByKey(kDiffuseColourKey);
        // 0xFFFF is the id for a parameter the material does not have. White is then set in the
        // form the parameter is declared in, four floats or a colour.
        if (colour != 0xFFFF) {
            const video::SShaderParameterDef* def = flat->getRenderer()->getParameterDef(colour);
            if (def && def->ValueType == video::ESPVT_FLOAT4)
                flat->setParameter(colour, 0, core::vector4d<f32>(1.f, 1.f, 1.f, 1.f));
            else
                flat->setParameterColor(colour, 0, SColor(255, 255, 255, 255));
        }
        driver->setMaterial(flat, flat->getTechnique());
    }
    const u16 textureId = material2D->getParameterIDByKey(kTextureKey);
    boost::intrusive_ptr<video::ITexture> texture;
    // The texture is taken out of the shared 2D material so that the rectangles are not textured.
    // It is kept in a local and put back at the end; without that, later users of the material
    // would lose it.
    if (textureId != 0xFFFF) {
        material2D->getParameter(textureId, 0, texture);
        material2D->setParameter(textureId, 0, boost::intrusive_ptr<video::ITexture>());
    }
    driver->setFeatureFlag(video::EVFF_BATCHING, false);

    const int x1 = m_area.UpperLeftCorner.X, y1 = m_area.UpperLeftCorner.Y;
    const int x2 = m_area.LowerRightCorner.X, y2 = m_area.LowerRightCorner.Y;
    const int height = y2 - y1;
    Fill(driver, x1, y1, x1 + m_axisWidth, y2, kGraphColour);
    for (int i = 0; i <= m_gridLines; ++i) {
        // Multiplying first keeps the last line exactly on the top edge: with height 96 and 5
        // steps the lines lie 0, 19, 38, 57, 76 and 96 pixels above the bottom.
        const int y = y2 - height * i / m_gridLines;
        driver->draw2DLine(core::position2d<s32>(x1, y), core::position2d<s32>(x2, y), kGridColour);
    }
    int x = x1;
    for (int bar : m_bars) {
        Fill(driver, x, y2 - bar, x + m_barWidth, y2, kGraphColour);
        x += m_barWidth;
    }
    if (gui::IGUIFont* font = SkinFont()) {
        // Label k belongs to grid line k and uses the same formula for y. The text ends at the
        // area's left edge and is centred on the line.
        for (std::size_t k = 0; k < m_labels.size(); ++k) {
            const core::dimension2d<s32> size = font->getDimension(m_labels[k].c_str());
            const int y = y2 - height * static_cast<int>(k) / m_gridLines;
            font->draw(m_labels[k].c_str(), core::rect<s32>(x1 - size.Width, y - size.Height / 2, x1, y + size.Height / 2),
                       kGraphColour);
        }
        const core::dimension2d<s32> size = font->getDimension(m_title.c_str());
        const int left = x1 + (x2 - x1 - size.Width) / 2;
        font->draw(m_title.c_str(), core::rect<s32>(left, y1 - size.Height, left + size.Width, y1), kGraphColour);
    }
    // Undoes the changes made before drawing. Batching is switched on whatever its state was on
    // entry.
    if (textureId != 0xFFFF) material2D->setParameter(textureId, 0, texture);
    driver->setFeatureFlag(video::EVFF_BATCHING, true);
}

// ---- PerformanceOverlay -------------------------------------------------------------------

PerformanceOverlay::PerformanceOverlay()
    : m_graphs{PerformanceGraph(L"FPS"), PerformanceGraph(L"Draw calls"), PerformanceGraph(L"Primitives drawn")} {}

// Gives the live series, not a copy, so values added here count in the next Stop.
std::vector<int>& PerformanceOverlay::Samples(int series) { return m_samples[series]; }

// Resets series, texts and statistics but not the graphs, which keep their bars until the next
// Stop rebuilds them.
void PerformanceOverlay::Start() {
    m_visible = false;
    m_sampling = true;
    for (int i = 0; i < 3; ++i) {
        m_samples[i].clear();
        m_avgTexts[i].clear();
        m_minTexts[i].clear();
        m_maxTexts[i].clear();
        m_averages[i] = 0.0f;
        m_minimums[i] = m_maximums[i] = 0;
    }
}

// Hands value back unchanged in every case, so the call can be wrapped around an expression. All
// three series grow together, or none does when sampling is off or there is no driver.
int PerformanceOverlay::Sample(int value) {
    if (!m_sampling) return value;
    if (video::IVideoDriver* driver = uihost::VideoDriver()) {
        m_samples[kFps].push_back(driver->getFramesPerSecond());
        m_samples[kDrawCalls].push_back(static_cast<int>(driver->getDrawCallCount()));
        m_samples[kPrimitives].push_back(static_cast<int>(driver->getPrimitiveCountDrawn()));
    }
    return value;
}

// Does not ask whether sampling was running, so series filled through Samples are evaluated the
// same way.
void PerformanceOverlay::Stop() {
    m_sampling = false;
    for (int i = 0; i < 3; ++i) {
        const std::vector<int>& s = m_samples[i];
        // Summed in 64 bits: a long sampling of a million primitives a frame
        // passes the int range within a minute.
        long long sum = 0;
        for (int v : s) sum += v;
        // An empty series averages 0.
        m_averages[i] = s.empty() ? 0.0f : static_cast<float>(sum) / static_cast<float>(s.size());
        m_minimums[i] = s.empty() ? 0 : *std::min_element(s.begin(), s.end());
        m_maximums[i] = s.empty() ? 0 : *std::max_element(s.begin(), s.end());
        std::wostringstream avg, min, max;
        min << L"Min : " << m_minimums[i] << L"\n";
        avg << L"Avg : " << m_averages[i] << L"\n";
        max << L"Max : " << m_maximums[i] << L"\n";
        m_minTexts[i] = min.str();
        m_avgTexts[i] = avg.str();
        m_maxTexts[i] = max.str();
    }
    // The frame rate scale is at least 60, with half as much headroom above that: a maximum of 50
    // gives 60, a maximum of 80 gives 120. The other two scales have no lower limit and are 0 for
    // a series of zeros.
    const int fpsScale =
        m_maximums[kFps] > 60 ? static_cast<int>(static_cast<unsigned>(1.5 * m_maximums[kFps])) : 60;
    m_graphs[kFps].Build(m_samples[kFps], fpsScale);
    m_graphs[kDrawCalls].Build(m_samples[kDrawCalls], static_cast<int>(1.5 * m_maximums[kDrawCalls]));
    m_graphs[kPrimitives].Build(m_samples[kPrimitives], static_cast<int>(1.5 * m_maximums[kPrimitives]));
}

// Places the graphs one below the other in the middle half of the width. On an 800 by 600 target
// each spans x 200 to 600 and is 120 high, with tops at 75, 235 and 395. Bars already built keep
// their old pixel sizes, so a changed target needs a new Build as well.
void PerformanceOverlay::Layout() {
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    const core::dimension2d<s32> size = driver->getCurrentRenderTargetSize();
    const int w = size.Width, h = size.Height;
    int c = h / 8;
    for (PerformanceGraph& graph : m_graphs) {
        graph.SetArea(core::rect<int>(w / 4, c, w / 4 + w / 2, c + h / 5));
        c += h / 5 + h / 15;
    }
}

void PerformanceOverlay::Draw() {
    if (!m_visible) return;
    video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    // Everything up to endScene2D belongs to one 2D pass, so no return may be added in between.
    driver->beginScene2D();
    if (gui::IGUIFont* font = SkinFont()) {
        const int lineHeight = font->getDimension(L"0").Height;
        for (int i = 0; i < 3; ++i) {
            const core::rect<int>& area = m_graphs[i].GetArea();
            const int x = area.LowerRightCorner.X + 10;
            const std::wstring* texts[3] = {&m_minTexts[i], &m_avgTexts[i], &m_maxTexts[i]};
            const float at[3] = {0.25f, 0.5f, 0.75f};
            for (int k = 0; k < 3; ++k) {
                // Centres the three lines on a quarter, half and three quarters of the graph's
                // height. With height 120 and line height 16 the first starts 22 pixels below the
                // top.
                const int y = area.UpperLeftCorner.Y - lineHeight / 2 + static_cast<int>(at[k] * area.getHeight());
                const core::dimension2d<s32> size = font->getDimension(texts[k]->c_str());
                font->draw(texts[k]->c_str(), core::rect<s32>(x, y, x + size.Width, y + size.Height), kTextColour);
            }
        }
    }
    for (PerformanceGraph& graph : m_graphs) graph.Draw();
    driver->endScene2D();
}
