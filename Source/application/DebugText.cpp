/*
 * Collects coloured lines of text and draws them once, oldest first. AddDebugText widens the text
 * and appends it to a queue, and DrawDebugTexts takes each entry off, narrows it again and draws
 * it with the small menu font. The queue has no lock, so adding and drawing belong on the same
 * thread.
 */
#include "application/DebugText.h"

#include <deque>

#include "application/Game.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/SColor.h"

namespace {
// Created on first use, so text can be queued even while other static objects are being set up.
std::deque<DebugText>& Queue() {
    static std::deque<DebugText> queue;
    return queue;
}

std::wstring StringToWide(const char* text) {
    std::wstring out;
    if (!text) return out;
    // Reading the bytes as unsigned keeps those above 127 positive: 0xE9 becomes 0x00E9, which the
    // mask in DrawDebugTexts turns back into the same byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        out.push_back(static_cast<wchar_t>(*p));
    return out;
}
} // namespace

unsigned DebugTextColour(int index) {
    using zorvex::video::SColor;
    switch (index) {
    case 0: return SColor(255, 0, 0, 0).color;
    case 2: return SColor(255, 255, 0, 0).color;
    case 3: return SColor(255, 0, 255, 0).color;
    case 4: return SColor(255, 0, 0, 255).color;
    case 5: return SColor(255, 255, 255, 0).color;
    default: return SColor(255, 255, 255, 255).color;
    }
}

void AddDebugText(const char* text, int x, int y, int colour, bool shadow, int shadowColour) {
    const std::wstring wide = StringToWide(text);
    // The shadow is queued first, so the text itself is drawn over it.
    if (shadow) Queue().push_back(DebugText{x + 1, y + 1, shadowColour, wide});
    Queue().push_back(DebugText{x, y, colour, wide});
}

std::size_t GetDebugTextCount() { return Queue().size(); }

DebugText GetDebugText(std::size_t index) { return index < Queue().size() ? Queue()[index] : DebugText{}; }

void DrawDebugTexts() {
    auto& queue = Queue();
    if (queue.empty()) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (driver) driver->beginScene2D();
    while (!queue.empty()) {
        const DebugText entry = queue.front();
        queue.pop_front();
        std::string narrow;
        narrow.reserve(entry.text.size());
        for (wchar_t c : entry.text) narrow.push_back(static_cast<char>(static_cast<unsigned>(c) & 0xFF));
        SpriteManager* sprites = Game::GetInstance() ? Game::GetInstance()->GetSpriteManager() : nullptr;
        auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite("Sprites/menu_font_sm.bsprite")) : nullptr;
        // The entry is already off the queue, so without a font it is dropped and the loop still
        // ends.
        if (!font) continue;
        font->SetColor(zorvex::video::SColor(DebugTextColour(entry.colour)));
        font->DrawString(narrow.c_str(), entry.x, entry.y, 0, 255, 0, 65536, nullptr);
    }
    if (driver) driver->endScene2D();
}
