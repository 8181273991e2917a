#pragma once
// A development aid: while sampling, records the driver's frames per second,
// draw calls and primitives of each frame; on stop computes minimum, average
// and maximum of each series and turns each into a bar graph; when shown,
// draws the three graphs with their scales, titles and statistics. Nothing
// in the game starts, samples or shows it.
#include <string>
#include <vector>

#include "zorvex/core/rect.h"

class PerformanceGraph {
public:
    explicit PerformanceGraph(const wchar_t* title = L"");
    void SetArea(const zorvex::core::rect<int>& area) { m_area = area; }
    const zorvex::core::rect<int>& GetArea() const { return m_area; }
    // Empties bars and labels; bar width 1.
    void Clear();
    // The scale's labels from low to high in gridLines steps.
    void MakeLabels(int low, int high);
    // Bars of averaged sample groups against scaleMax (nothing for no samples).
    void Build(const std::vector<int>& samples, int scaleMax);
    void Draw();

    const std::vector<int>& GetBars() const { return m_bars; }
    const std::vector<std::wstring>& GetLabels() const { return m_labels; }
    int GetBarWidth() const { return m_barWidth; }
    const std::wstring& GetTitle() const { return m_title; }

private:
    zorvex::core::rect<int> m_area{0, 0, 0, 0};
    int m_axisWidth = 3;
    int m_gridLines = 5;
    std::vector<int> m_bars = std::vector<int>(5, 0);
    std::vector<std::wstring> m_labels;
    int m_barWidth = 1;
    std::wstring m_title;
};

class PerformanceOverlay {
public:
    enum Series { kFps = 0, kDrawCalls = 1, kPrimitives = 2 };

    PerformanceOverlay();
    void Start();
    // Appends the last frame's figures while sampling; returns value.
    int Sample(int value);
    void Stop();
    void Layout();
    void Show() {
        m_sampling = false;
        m_visible = true;
    }
    void Hide() { m_visible = false; }
    void Draw();

    bool IsSampling() const { return m_sampling; }
    bool IsVisible() const { return m_visible; }
    // The series, for tests and tools that feed samples of their own.
    std::vector<int>& Samples(int series);
    float GetAverage(int series) const { return m_averages[series]; }
    int GetMinimum(int series) const { return m_minimums[series]; }
    int GetMaximum(int series) const { return m_maximums[series]; }
    const std::wstring& GetAverageText(int series) const { return m_avgTexts[series]; }
    const std::wstring& GetMinimumText(int series) const { return m_minTexts[series]; }
    const std::wstring& GetMaximumText(int series) const { return m_maxTexts[series]; }
    PerformanceGraph& GetGraph(int series) { return m_graphs[series]; }

private:
    bool m_sampling = false;
    bool m_visible = false;
    std::vector<int> m_samples[3];
    std::wstring m_avgTexts[3], m_minTexts[3], m_maxTexts[3];
    float m_averages[3] = {};
    int m_minimums[3] = {};
    int m_maximums[3] = {};
    PerformanceGraph m_graphs[3];
};
