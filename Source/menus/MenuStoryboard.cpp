/*
 * Plays a comic page as a timed script. Load brings in the page and its panels, the owner then
 * adds bubbles and events, and Update moves the story clock and runs the events that have fallen
 * due. Update also turns the current panel, or the pan in progress, into the view scales and
 * offsets with which Draw places the page and its bubbles. Events name bubbles and panels by the
 * order in which those were added. Load starts with a Reset, so anything queued before it is lost.
 */
#include "menus/MenuStoryboard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "application/Game.h"
#include "menus/MenuWidgetSupport.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/UiHost.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// The sound event of a pan.
constexpr int kPanSoundEvent = 41;
// The caption font.
constexpr const char* kCaptionFont = "Sprites/menu_font_sm.bsprite";
// The bubble tiles of menu sprite-set row 0.
enum Tile {
    kTopLeft = 68,
    kLeftFirst = 70,
    kLeft = 71,
    kBottomLeft = 72,
    kTop = 73,
    kFill = 74,
    kBottom = 75,
    kTopRight = 76,
    kRightFirst = 78,
    kRight = 79,
    kBottomRight = 80,
    kTailLeft = 81,
    kTailRight = 82,
};

// The file table: the sprite description and the texture of each row.
struct FileNames {
    std::array<std::string, MenuStoryboard::kStoryboardCount> sprites;
    std::array<std::string, MenuStoryboard::kStoryboardCount> textures;
    FileNames() {
        for (int i = 0; i < MenuStoryboard::kStoryboardCount; ++i) {
            // Each group is numbered from 1: row 0 gives M1_Intro, row 9 M10_Intro, row 10
            // M1_Outro and row 20 M11_Outro.
            const bool intro = i < 10;
            const std::string name = "M" + std::to_string(intro ? i + 1 : i - 9) + (intro ? "_Intro" : "_Outro");
            // The descriptions are spelled "Soryboard" in the game's data.
            sprites[static_cast<std::size_t>(i)] = "Sprites/Soryboard" + name + ".bsprite";
            textures[static_cast<std::size_t>(i)] = "Sprites/Storyboard" + name + ".NOMIPMAP.tga";
        }
    }
};

const FileNames& Files() {
    static const FileNames files;
    return files;
}

SpriteManager* Sprites() {
    Game* game = Game::GetInstance();
    return game ? game->GetSpriteManager() : nullptr;
}

const zorvex::core::vector3df kOrigin(0.0f, 0.0f, 0.0f);

} // namespace

MenuStoryboard::MenuStoryboard(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) { Reset(); }

MenuStoryboard::~MenuStoryboard() { Reset(); }

const char* MenuStoryboard::SpriteFileName(int index) {
    return index >= 0 && index < kStoryboardCount ? Files().sprites[static_cast<std::size_t>(index)].c_str() : nullptr;
}

const char* MenuStoryboard::TextureFileName(int index) {
    return index >= 0 && index < kStoryboardCount ? Files().textures[static_cast<std::size_t>(index)].c_str()
                                                  : nullptr;
}

// The index is -1 when nothing is loaded, so a repeated Reset unloads nothing. The file name is
// looked up from the index, which may therefore be cleared only after the unload.
void MenuStoryboard::Reset() {
    m_events.clear();
    m_bubbles.clear();
    m_panels.clear();
    m_clock = 0.0f;
    m_panProgress = 0.0f;
    m_state = kRunning;
    m_scaleY = 1.0f;
    m_scaleX = 1.0f;
    if (m_storyboardIndex >= 0) {
        if (SpriteManager* sprites = Sprites()) sprites->UnloadSprite(SpriteFileName(m_storyboardIndex));
        if (zorvex::video::IVideoDriver* driver = uihost::VideoDriver()) driver->releaseUnusedResources();
        m_storyboardIndex = -1;
        m_sprite = nullptr;
    }
    m_currentPanel = 1.0f;
    StopVoices();
}

void MenuStoryboard::Load(int index) {
    Reset();
    SpriteManager* sprites = Sprites();
    if (!sprites || !SpriteFileName(index)) return;
    sprites->LoadSprite(SpriteFileName(index), TextureFileName(index), false);
    m_sprite = sprites->FindSprite(SpriteFileName(index));
    m_storyboardIndex = index;
    // Each pair of modules of frame 1 spans one panel: (1,2), (3,4), (5,6) and (7,8) become panels
    // 0 to 3.
    for (int first = 1; first < 9; first += 2) AddPanel(1, first, first + 1);
}

void MenuStoryboard::AddPanel(int frame, int firstModule, int secondModule) {
    const menuwidgets::Rect16 a = menuwidgets::ElementRect(m_sprite, frame, firstModule);
    const menuwidgets::Rect16 b = menuwidgets::ElementRect(m_sprite, frame, secondModule);
    m_panels.emplace_back(a.UpperLeftCorner, b.LowerRightCorner);
}

// The anchor is read from the sprite here and kept in page coordinates, so the storyboard must be
// loaded first. The bubble stays hidden until a caption event names its index.
void MenuStoryboard::AddBubble(int frame, int module, int tailKind, int anchorKind, float wrapWidth) {
    StoryBubble bubble;
    bubble.tailKind = tailKind;
    bubble.anchorKind = anchorKind;
    bubble.wrapWidth = wrapWidth;
    bubble.anchor = menuwidgets::ElementRect(m_sprite, frame, module);
    m_bubbles.push_back(bubble);
}

// Events are appended without sorting, and Update looks only at the front one. They must be added
// in time order: one with an earlier time than its predecessor waits until that one has run.
void MenuStoryboard::AddEvent(int kind, float time, int target, int textId, float duration, int soundId) {
    StoryEvent event;
    event.kind = kind;
    event.time = time;
    event.target = target;
    event.textId = textId;
    event.duration = duration;
    event.soundId = soundId;
    m_events.push_back(event);
}

void MenuStoryboard::AddCaptionEvent(float time, int bubble, int textId, float duration, int soundId) {
    AddEvent(kCaption, time, bubble, textId, duration, soundId);
}

void MenuStoryboard::AddPanEvent(float time, int panel) { AddEvent(kPan, time, panel, 0, 0.0f, 0); }

void MenuStoryboard::AddMarkerEvent(float time, int value) { AddEvent(kMarker, time, value, 0, 0.0f, 0); }

void MenuStoryboard::AddEndEvent(float time) { AddEvent(kEnd, time, 0, 0, 0.0f, 0); }

// ---- voices -----------------------------------------------------------------------------

void MenuStoryboard::PauseVoices() {
    // Update resumes the voices on its normal steps, so a pause lasts only as long as the widget
    // is not updated.
    if (SoundManager* sound = SoundManager::Peek())
        for (const QanEmitterHandle& voice : m_voices) sound->PauseEmitter(voice, 0.0f);
}

void MenuStoryboard::ResumeVoices() {
    if (SoundManager* sound = SoundManager::Peek())
        for (const QanEmitterHandle& voice : m_voices) sound->ResumeEmitter(voice, 0.0f);
}

void MenuStoryboard::StopVoices() {
    if (SoundManager* sound = SoundManager::Peek())
        for (const QanEmitterHandle& voice : m_voices) sound->StopSound(voice, 0.0f);
    m_voices.clear();
}

// ---- the story clock --------------------------------------------------------------------

const MenuStoryboard::Rect* MenuStoryboard::Panel(int index) const {
    return index >= 0 && index < static_cast<int>(m_panels.size()) ? &m_panels[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

// Stretches the panel over the whole screen, each axis with its own scale. On an 800 by 480 screen
// a panel from (100,50) to (500,290) gets scales of 2 and offsets of 400 - 2 * 200 - 100 = -100
// and 240 - 2 * 120 - 50 = -50, which move its corner to 0 in page units. A panel without width or
// height leaves the previous view in place.
void MenuStoryboard::FitView(const Rect& rect) {
    const int width = rect.LowerRightCorner.X - rect.UpperLeftCorner.X;
    const int height = rect.LowerRightCorner.Y - rect.UpperLeftCorner.Y;
    // A panel of no size cannot be framed.
    if (width == 0 || height == 0) return;
    const double screenWidth = uihost::ScreenWidth();
    const double screenHeight = uihost::ScreenHeight();
    m_scaleY = static_cast<float>(screenHeight / height);
    m_scaleX = static_cast<float>(screenWidth / width);
    m_viewOffsetX = static_cast<float>(screenWidth / 2.0 - static_cast<double>(m_scaleX) * (width / 2) -
                                       rect.UpperLeftCorner.X);
    m_viewOffsetY = static_cast<float>(screenHeight / 2.0 - static_cast<double>(m_scaleY) * (height / 2) -
                                       rect.UpperLeftCorner.Y);
}

// Update has already taken the event off the queue, so the cases may shift or clear m_events. An
// event with an unknown bubble or panel is dropped and the script goes on.
bool MenuStoryboard::RunEvent(const StoryEvent& event) {
    SoundManager* sound = SoundManager::Peek();
    switch (event.kind) {
    case kCaption: {
        if (event.target < 0 || event.target >= static_cast<int>(m_bubbles.size())) break;
        StoryBubble& bubble = m_bubbles[static_cast<std::size_t>(event.target)];
        bubble.shown = true;
        bubble.shownTime = 0.0f;
        bubble.textId = event.textId;
        bubble.duration = event.duration;
        // With a voice the caption stays up for the voice's length plus half a second, whatever
        // the script says. For a scripted 3 s and a voice of 4.2 s it lasts 4.7 s and the queued
        // events come 1.7 s later; a voice of 2 s brings them 0.5 s forward. Without a sound
        // manager the scripted times stand.
        if (event.soundId != -1 && sound) {
            m_voices.push_back(sound->PlaySound(event.soundId, &kOrigin, 0.0f, 1.0f, 10.0f));
            const float length = sound->GetSoundDuration(event.soundId);
            bubble.duration = length + 0.5f;
            // The rest of the script waits for (or catches up with) the
            // voice; the caption itself has already left the queue.
            if (!m_events.empty())
                for (StoryEvent& queued : m_events) queued.time += length - event.duration + 0.5f;
        }
        break;
    }
    case kPan: {
        if (!Panel(event.target)) break;
        if (sound) (void)sound->PlaySoundEvent(kPanSoundEvent, &kOrigin, 0.0f, 1.0f, 10.0f);
        m_state = kPanning;
        // The start is taken from m_currentPanel before that is overwritten. As the target is
        // stored at once, Update frames the new panel as soon as the pan is over.
        m_panStart = std::max(static_cast<int>(m_currentPanel), 0);
        m_panTarget = event.target;
        m_panProgress = 0.0f;
        m_currentPanel = static_cast<float>(event.target);
        break;
    }
    // Finishing drops whatever is still queued. Update then returns early, so the view and the
    // bubble fades stay as they are until Load or Reset.
    case kEnd:
        m_events.clear();
        m_state = kFinished;
        return false;
    // Markers end up here: they leave the queue and change nothing else in the player.
    default: break;
    }
    return true;
}

void MenuStoryboard::Update(int dtMs) {
    // The menu manager's instant-transition step.
    if (dtMs == 10000) return;
    ResumeVoices();
    if (m_state == kFinished) return;
    const float s = static_cast<float>(dtMs) / 1000.0f;
    // A pan lasts one second, during which no queued event fires. The step that passes 1.0 leaves
    // the view alone; the next one frames the target panel.
    if (m_state == kPanning) {
        m_panProgress += s;
        if (m_panProgress > 1.0f) {
            m_state = kRunning;
        } else if (const Rect* overview = Panel(0)) {
            const Rect* start = Panel(m_panStart);
            const Rect* target = Panel(m_panTarget);
            // The weight w rises from 0 to 1 at mid-pan and falls back to 0, so the view opens
            // from the start panel to the overview and closes in on the target. The swap of panels
            // at 0.5 hardly shows, because the overview then has nearly all the weight. A left
            // edge of 100 with an overview edge of 0 is at 100 - 100 * 0.707 = 29 after a quarter
            // of a second.
            const Rect& from = m_panProgress < 0.5f ? (start ? *start : *overview) : (target ? *target : *overview);
            const double w = std::sin(std::numbers::pi * m_panProgress);
            const auto mix = [w](std::int16_t a, std::int16_t b) {
                return static_cast<std::int16_t>(static_cast<int>(a + (b - a) * w));
            };
            FitView(Rect(mix(from.UpperLeftCorner.X, overview->UpperLeftCorner.X),
                         mix(from.UpperLeftCorner.Y, overview->UpperLeftCorner.Y),
                         mix(from.LowerRightCorner.X, overview->LowerRightCorner.X),
                         mix(from.LowerRightCorner.Y, overview->LowerRightCorner.Y)));
        }
    } else {
        m_clock += s;
        if (const Rect* panel = Panel(std::max(static_cast<int>(m_currentPanel), 0))) FitView(*panel);
        // Several events can fall due in one step and run in queue order. The front is read afresh
        // each time, since a caption with a voice may have moved the times behind it.
        while (!m_events.empty() && m_clock > m_events.front().time) {
            const StoryEvent event = m_events.front();
            m_events.erase(m_events.begin());
            if (!RunEvent(event)) return;
        }
    }
    // This runs during pans too, so a caption can time out while the story clock stands still.
    for (StoryBubble& bubble : m_bubbles) {
        bubble.fade = std::clamp(bubble.fade + (bubble.shown ? s : -s), 0.0f, 1.0f);
        bubble.shownTime += s;
    }
}

// ---- drawing ----------------------------------------------------------------------------

void MenuStoryboard::BoxTiles(int textWidth, int textHeight, int tileWidth, int tileHeight, int& columns,
                              int& rows) {
    // The box is at least one tile and is rounded up to whole tiles: a text 130 wide with tiles of
    // 32 needs (130 + 31) / 32 = 5 columns. A tile size of 0 gives one column or row instead of a
    // division by zero.
    const int boxWidth = std::max(textWidth, tileWidth);
    const int boxHeight = std::max(textHeight, tileHeight);
    columns = tileWidth > 0 ? (boxWidth + tileWidth - 1) / tileWidth : 1;
    rows = tileHeight > 0 ? (boxHeight + tileHeight - 1) / tileHeight : 1;
}

void MenuStoryboard::Draw() {
    if (!IsVisible()) return;
    DrawRect2D(zorvex::video::SColor(255, 0, 0, 0),
               zorvex::core::rect<std::int32_t>(0, 0, uihost::ScreenWidth(), uihost::ScreenHeight()));
    if (!m_sprite) return;
    const menuwidgets::ScaleGuard scales(m_sprite, m_scaleX, m_scaleY);
    m_sprite->PaintFrame(0, static_cast<int>(m_viewOffsetX), static_cast<int>(m_viewOffsetY), 0, 0, 0, 255);
    for (StoryBubble& bubble : m_bubbles) DrawBubble(bubble);
}

void MenuStoryboard::DrawBubble(StoryBubble& bubble) {
    // Opacity is full from a fade of 0.3 upwards, so a bubble appears within 0.3 s, while one
    // hidden at full fade stays solid for 0.7 s before it fades out.
    const float opacity = std::clamp(bubble.fade / 0.3f, 0.0f, 1.0f);
    // Expiry is decided here and not in Update, so a storyboard that is not drawn keeps its
    // captions marked as shown. It comes before the early return, so a caption without font or
    // text expires as well.
    if (bubble.duration > -0.5f && bubble.shownTime > bubble.duration) bubble.shown = false;
    SpriteManager* sprites = Sprites();
    auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(kCaptionFont)) : nullptr;
    const char* text = menuwidgets::Text(bubble.textId);
    if (!font || !text || opacity <= 0.0f) return;
    const menuwidgets::ScaleGuard fontScales(font, 1.0f, 1.0f);

    const Rect& anchor = bubble.anchor;
    const int wrapWidth = bubble.wrapWidth > 0.0f ? static_cast<int>(bubble.wrapWidth) : anchor.getWidth();
    std::array<char, 1024> wrapped{};
    font->WrapText(text, wrapped.data(), static_cast<int>(wrapped.size()), wrapWidth, ' ');
    int textWidth = 0;
    int textHeight = 0;
    font->MeasureString(wrapped.data(), textWidth, textHeight, nullptr);

    // Without the tiles (the in-game screens load no row 0) the caption is
    // drawn without its box.
    Sprite* tiles = menuwidgets::SpriteOfRow(0);
    const int tileWidth = tiles ? tiles->GetFrameWidth(kTop) : 0;
    const int tileHeight = tiles ? tiles->GetFrameHeight(kLeftFirst) : 0;
    const int boxWidth = std::max(textWidth, tileWidth);
    const int boxHeight = std::max(textHeight, tileHeight);
    int x = 0;
    int y = 0;
    switch (bubble.anchorKind) {
    case 0: x = anchor.UpperLeftCorner.X, y = anchor.UpperLeftCorner.Y; break;
    case 1: x = anchor.LowerRightCorner.X - boxWidth, y = anchor.UpperLeftCorner.Y; break;
    case 2: x = anchor.UpperLeftCorner.X, y = anchor.LowerRightCorner.Y - boxHeight; break;
    case 3: x = anchor.LowerRightCorner.X - boxWidth, y = anchor.LowerRightCorner.Y - boxHeight; break;
    default:
        x = (anchor.UpperLeftCorner.X + anchor.LowerRightCorner.X) / 2 - boxWidth / 2;
        y = (anchor.UpperLeftCorner.Y + anchor.LowerRightCorner.Y) / 2 - boxHeight / 2;
        break;
    }
    // The offset is added and the sum cut to a whole number before scaling: offset -100, x 150 and
    // a scale of 1.5 give 75. Only the position is scaled; tiles and font are drawn at scale 1.
    const int left = static_cast<int>(static_cast<float>(static_cast<int>(m_viewOffsetX + static_cast<float>(x))) *
                                      uihost::ScaleX());
    const int top = static_cast<int>(static_cast<float>(static_cast<int>(m_viewOffsetY + static_cast<float>(y))) *
                                     uihost::ScaleY());
    const auto alpha = static_cast<std::uint8_t>(255.0f * opacity);
    int right = left + boxWidth;
    int bottom = top + boxHeight;
    if (tiles) {
        int columns = 0;
        int rows = 0;
        BoxTiles(textWidth, textHeight, tileWidth, tileHeight, columns, rows);
        // Recomputed from whole tiles, so that the right and bottom edges meet the fill and the
        // text is centred in the box as drawn.
        right = left + columns * tileWidth;
        bottom = top + rows * tileHeight;
        const menuwidgets::ScaleGuard tileScales(tiles, 1.0f, 1.0f);
        const auto paint = [&](int frame, int px, int py) { tiles->PaintFrame(frame, px, py, 0, 0, 0, alpha); };
        paint(kTopLeft, left, top);
        paint(kTopRight, right, top);
        paint(kBottomLeft, left, bottom);
        paint(kBottomRight, right, bottom);
        for (int i = 0; i < columns; ++i) paint(kTop, left + i * tileWidth, top);
        for (int j = 0; j < rows; ++j) {
            paint(j == 0 ? kLeftFirst : kLeft, left, top + j * tileHeight);
            paint(j == 0 ? kRightFirst : kRight, right, top + j * tileHeight);
        }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) paint(kFill, left + i * tileWidth, top + j * tileHeight);
        // Only the tile at i = 0 can be the tail. Case 2 counts from the right: with three columns
        // of 32 and right at 96 the tail goes to 64, then plain tiles to 32 and 0.
        for (int i = 0; i < columns; ++i) {
            switch (bubble.tailKind) {
            case 0: paint(kBottom, left + i * tileWidth, bottom); break;
            case 1: paint(i == 0 ? kTailLeft : kBottom, left + i * tileWidth, bottom); break;
            case 2: paint(i == 0 ? kTailRight : kBottom, right - (i + 1) * tileWidth, bottom); break;
            default: break;
            }
        }
    }
    const zorvex::video::SColor colour = font->GetColor();
    font->SetColor(zorvex::video::SColor(255, 255, 255, 255));
    font->DrawString(wrapped.data(), left + (right - left) / 2, top + (bottom - top) / 2, 17, alpha, 0, 0x10000,
                     nullptr);
    font->SetColor(colour);
}
