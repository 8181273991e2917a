#pragma once
// Sprite sheets: modules (texture rectangles), frames built from frame
// modules (a module, or a whole nested frame, at an offset, optionally
// mirrored), frame rectangles and animations, read from a ".bsprite" file
// with the sheet's textures. A sprite paints on screen through the video
// driver's 2D rectangles, clipped by one clip rectangle shared by all
// sprites, or into a quad batch for pictures in 3D space.
//
// Positions handed to painting are layout units (960 x 640 reference
// layout), multiplied by the sprite's draw scales; sizes in the file are
// texels. Indices outside the sheet paint nothing and measure as empty.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/rect.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::video {
class CTextureManager;
}

class QuadBatchSceneNode;

using SpriteTexture = boost::intrusive_ptr<zorvex::video::ITexture>;

class Sprite {
public:
    // Painting flags.
    static constexpr unsigned kMirrorX = 1;
    static constexpr unsigned kMirrorY = 2;
    static constexpr unsigned kNestedFrame = 0x10;
    static constexpr unsigned kIgnoreAnimOffsets = 0x20;
    static constexpr std::uint8_t kImageModuleKind = 0xFC;

    Sprite();
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    virtual int GetModuleWidth(int module) const;
    virtual int GetModuleHeight(int module) const;
    virtual int GetFModuleX(int frameModule) const;
    virtual int GetFModuleY(int frameModule) const;
    virtual std::uint8_t GetFModuleFlags(int frameModule) const;
    virtual std::uint8_t GetAnimFrameFlags(int animation, int i) const;
    virtual int GetAnimFrameX(int animation, int i) const;
    virtual int GetAnimFrameY(int animation, int i) const;

    // ---- loading ----
    // Reads the sheet, then takes its textures from `textures` (texture i of
    // the file is textures[i]; those the list lacks stay null). 0.
    int Load(zorvex::io::IReadFile* file, const std::vector<SpriteTexture>& textures);
    int ReadFile(zorvex::io::IReadFile* file);
    int ReadTextures(zorvex::io::IReadFile* file, const std::vector<SpriteTexture>& textures);

    // ---- accessors ----
    void SetColor(const zorvex::video::SColor& colour) { m_colour = colour; }
    zorvex::video::SColor GetColor() const { return m_colour; }
    void SetScaleX(float scale) { m_scaleX = scale; }
    void SetScaleY(float scale) { m_scaleY = scale; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    void SetPalette(int palette) {
        if (!m_paletteLocked) m_palette = palette;
    }
    int GetPalette() const { return m_palette; }
    int GetFrameCount() const { return m_frameCount; }
    int GetModuleCount() const { return m_moduleCount; }
    int GetAnimCount() const { return m_animCount; }
    int GetTextureCount() const { return static_cast<int>(m_textures.size()); }
    int GetFrameModuleCount(int frame) const;
    // Element i of the frame as an index of the frame-module table; -1
    // outside the frame.
    int GetFrameModuleIndex(int frame, int i) const { return FrameModuleIndex(frame, i); }
    int GetFModuleModule(int frameModule) const;
    int GetFrameFirstModule(int frame) const;
    int GetAnimFrameCount(int animation) const;
    int GetAnimFrameTime(int animation, int i) const;
    int GetAnimFrameFrame(int animation, int i) const;
    int GetAnimDuration(int animation) const;
    bool IsImageModule(int module) const;
    SpriteTexture GetTexture(int index) const;
    SpriteTexture GetModuleTexture(int module) const;
    void SetTextureFilter(int filter);
    int GetTextureFilter(int index) const;

    // The UI scale while the layout-scale switch is on (its initial state),
    // else 1.0. The menus switch it off while they update and draw.
    static float GetLayoutScale();
    static void SetLayoutScaleSwitch(std::uint8_t on);
    static std::uint8_t GetLayoutScaleSwitch();

    // ---- geometry (layout units) ----
    void GetFrameRect(zorvex::core::rect<std::int16_t>& out, int frame, int x, int y, unsigned flags, int extraX,
                      int extraY) const;
    void GetFModuleRect(zorvex::core::rect<std::int16_t>& out, int frame, int i, int x, int y, unsigned flags) const;
    void GetAnimFrameRect(zorvex::core::rect<std::int16_t>& out, int animation, int i, int x, int y, unsigned flags,
                          int extraX, int extraY) const;
    int GetFrameWidth(int frame) const;
    int GetFrameHeight(int frame) const;
    // Texture coordinates (left u, top v, right u, bottom v) of an image
    // module; false, `out` untouched, for other modules.
    bool GetModuleTexCoords(int module, float out[4], unsigned flags, int image = -1) const;
    int GetFModuleQuad(int frameModule, float position[4], float texCoords[4], unsigned flags) const;

    // ---- painting on screen ----
    void PaintFrame(int frame, int x, int y, unsigned flags, int spare1, int spare2, int alpha) const;
    void PaintFModule(int frame, int i, int x, int y, unsigned flags, int spare1, int spare2, int alpha,
                      int image) const;
    void PaintModule(int module, int x, int y, unsigned flags, int alpha, int image) const;
    void PaintAnimFrame(int animation, int i, int x, int y, unsigned flags, int extraX, int extraY, int alpha) const;

    // ---- painting into a quad batch ----
    void PaintFrameToQuads(QuadBatchSceneNode* node, int frame, int x, int y, unsigned flags, int spare1, int spare2,
                           int alpha) const;
    void PaintFModuleToQuads(QuadBatchSceneNode* node, int frame, int i, int x, int y, unsigned flags, int spare1,
                             int spare2, int alpha, int image) const;
    void PaintModuleToQuads(QuadBatchSceneNode* node, int module, int x, int y, unsigned flags, int alpha,
                            int image) const;
    void PaintAnimFrameToQuads(QuadBatchSceneNode* node, int animation, int i, int x, int y, unsigned flags,
                               int extraX, int extraY, int alpha) const;

    // ---- the clip rectangle (screen pixels) ----
    static void SetClipRect(int x, int y, int width, int height, bool unscaled);
    static void SetClipRect(const zorvex::core::rect<std::int32_t>& rectangle, bool unscaled);
    // The clip rectangle becomes the whole screen.
    static void ResetDrawSettings();
    static const zorvex::core::rect<std::int32_t>& GetClipRect();

private:
    bool ValidFrame(int frame) const { return frame >= 0 && frame < m_frameCount; }
    bool ValidModule(int module) const { return module >= 0 && module < m_moduleCount; }
    // The frame module i of a frame, or -1 outside the sheet.
    int FrameModuleIndex(int frame, int i) const;
    // The frame module i counted from a frame's first, which may lie past
    // the frame's own modules (a font's glyphs all count from frame 0,
    // more of them than a frame's byte-sized count holds); -1 outside the
    // sheet.
    int FrameModuleFrom(int frame, int i) const;
    int AnimFrameIndex(int animation, int i) const;
    // The texture a leaf module paints with (null: none).
    const SpriteTexture* ModuleTexture(int module, int image) const;
    // Every frame's bounding box, in index order.
    void ComputeFrameBoxes();
    // One painting call visits at most this many frame modules, however the
    // sheet nests its frames.
    static constexpr int kPaintBudget = 4096;
    void PaintFrameAt(int frame, int x, int y, unsigned flags, int alpha, int depth, int& budget) const;
    void PaintFModuleAt(int frame, int i, int x, int y, unsigned flags, int alpha, int image, int depth,
                        int& budget) const;
    void PaintFrameToQuadsAt(QuadBatchSceneNode* node, int frame, int x, int y, unsigned flags, int depth,
                             int& budget) const;
    void PaintFModuleToQuadsAt(QuadBatchSceneNode* node, int frame, int i, int x, int y, unsigned flags, int image,
                               int depth, int& budget) const;

    // One zero-filled block holds every array below.
    std::vector<std::uint32_t> m_block;
    std::uint16_t m_flags = 0;
    std::uint16_t m_moduleCount = 0;
    std::uint8_t* m_moduleKind = nullptr;
    std::uint8_t* m_moduleImage = nullptr;
    std::uint32_t* m_moduleValue = nullptr;
    std::int16_t* m_moduleWidth = nullptr;
    std::int16_t* m_moduleHeight = nullptr;
    std::int32_t* m_moduleX = nullptr;
    std::int32_t* m_moduleY = nullptr;
    std::int32_t* m_moduleRight = nullptr;
    std::int32_t* m_moduleBottom = nullptr;
    std::uint16_t m_frameModuleCount = 0;
    std::uint16_t* m_fmModule = nullptr;
    std::uint8_t* m_fmFlags = nullptr;
    std::int16_t* m_fmX = nullptr;
    std::int16_t* m_fmY = nullptr;
    std::uint16_t m_frameCount = 0;
    std::uint8_t* m_frameModules = nullptr;
    std::uint16_t* m_frameFirstModule = nullptr;
    std::uint16_t* m_frameFirstRect = nullptr;
    std::uint8_t* m_frameRectCount = nullptr;
    std::int16_t* m_frameBox = nullptr; // x, y, width, height per frame
    std::uint16_t m_frameRectTotal = 0;
    std::int16_t* m_frameRects[4] = {};
    std::uint16_t m_animFrameCount = 0;
    std::uint16_t* m_afFrame = nullptr;
    std::uint8_t* m_afTime = nullptr;
    std::uint8_t* m_afFlags = nullptr;
    std::int16_t* m_afX = nullptr;
    std::int16_t* m_afY = nullptr;
    std::uint16_t m_animCount = 0;
    std::uint8_t* m_animFrames = nullptr;
    std::uint16_t* m_animFirstFrame = nullptr;
    std::vector<SpriteTexture> m_textures;
    int m_palette = 0;
    float m_scaleY = 1.0f;
    float m_scaleX = 1.0f;
    zorvex::video::SColor m_colour{255, 255, 255, 255};
    bool m_paletteLocked = true;
};

// A filled, untextured rectangle given in layout units; never clipped.
void DrawRect2D(zorvex::video::SColor colour, const zorvex::core::rect<std::int32_t>& rectangle);
// An untextured line between two screen pixels.
void DrawLine2D(zorvex::video::SColor colour, int x0, int y0, int x1, int y1);
// Takes the caller's reference (it becomes null) and removes the texture
// from the manager when nothing else holds it; whether it was removed.
bool RemoveTexture(zorvex::video::CTextureManager* manager, SpriteTexture& texture);

// Plays one animation of a sprite: advances a tick per update and paints
// the current animation frame.
class SpriteAnimPlayer {
public:
    static constexpr std::uint32_t kLoop = 0x10000;
    static constexpr std::uint32_t kApplyOffsets = 0x20000;
    static constexpr std::uint32_t kStopped = 0x40000;
    static constexpr std::uint32_t kHeld = 0x80000;

    SpriteAnimPlayer() = default;
    SpriteAnimPlayer(int x, int y, Sprite* sprite) : x(x), y(y), sprite(sprite) {}
    virtual ~SpriteAnimPlayer() = default;
    virtual void Update();
    virtual void Paint();
    void SetAnim(int animation);
    // The frame of the current animation frame; -1 without a sprite.
    int GetCurrentFrame() const;

    int x = 0;
    int y = 0;
    int previousX = 0;
    int previousY = 0;
    int offsetX = 0;
    int offsetY = 0;
    std::uint32_t flags = 0;
    Sprite* sprite = nullptr;
    std::int16_t animation = 0;
    std::int16_t animFrame = 0;
    std::int16_t shownFrame = -1;
    std::int16_t tick = 0;

private:
    void Advance();
    void UpdateOffsets();
};
