/*
 * Draws a two-colour test picture and reads single pixels back as text, so a test can compare them
 * with the colour names at the end and get readable failures. Load must succeed first, with an
 * OpenGL context current, because the other methods call straight through the pointers it fills.
 * Drawing goes to whatever framebuffer is bound for drawing, and reading comes from the one bound
 * for reading.
 */
#pragma once
// The OpenGL calls the window picture tests draw and read back with, and the
// picture they draw: red with a blue upper-right quarter.
#include <iterator>
#include <string>

#include "platform/Platform.h"

namespace picturetest {

constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kRGBA = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kScissorTest = 0x0C11;
constexpr unsigned kReadFramebuffer = 0x8CA8;
constexpr unsigned kFramebuffer = 0x8D40;
constexpr unsigned kFramebufferBinding = 0x8CA6;
constexpr unsigned kBack = 0x0405;

struct PictureCalls {
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
    void (*readPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    void (*finish)() = nullptr;
    void (*enable)(unsigned) = nullptr;
    void (*disable)(unsigned) = nullptr;
    void (*scissor)(int, int, int, int) = nullptr;
    void (*bindFramebuffer)(unsigned, unsigned) = nullptr;
    void (*getIntegerv)(unsigned, int*) = nullptr;
    void (*readBuffer)(unsigned) = nullptr;

    bool Load() {
        const platform::GLEntryPoint table[] = {
            {"glClearColor", reinterpret_cast<void**>(&clearColor), true},
            {"glClear", reinterpret_cast<void**>(&clear), true},
            {"glReadPixels", reinterpret_cast<void**>(&readPixels), true},
            {"glFinish", reinterpret_cast<void**>(&finish), true},
            {"glEnable", reinterpret_cast<void**>(&enable), true},
            {"glDisable", reinterpret_cast<void**>(&disable), true},
            {"glScissor", reinterpret_cast<void**>(&scissor), true},
            {"glBindFramebuffer", reinterpret_cast<void**>(&bindFramebuffer), true},
            {"glGetIntegerv", reinterpret_cast<void**>(&getIntegerv), true},
            {"glReadBuffer", reinterpret_cast<void**>(&readBuffer), true},
        };
        return platform::LoadGLEntryPoints(table, std::size(table));
    }
    // The colour of one pixel of the framebuffer bound for reading.
    std::string Pixel(int x, int y) const {
        unsigned char pixel[4] = {};
        // OpenGL counts y from the bottom row, unlike window positions. Alpha is read because the
        // format has four bytes, but is left out of the text.
        readPixels(x, y, 1, 1, kRGBA, kUnsignedByte, pixel);
        return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
    }
    // Red with a blue upper-right quarter, over a picture of that size.
    void DrawQuarters(int width, int height) const {
        // glClear obeys the scissor rectangle, so one left enabled would confine the red to part
        // of the picture.
        disable(kScissorTest);
        clearColor(1.f, 0.f, 0.f, 1.f);
        clear(kColorBufferBit);
        enable(kScissorTest);
        // The origin is the lower left, so this corner starts the upper-right quarter. Subtracting
        // the half keeps odd sizes covered to the edge: width 5 starts at 2 and spans 3.
        scissor(width / 2, height / 2, width - width / 2, height - height / 2);
        clearColor(0.f, 0.f, 1.f, 1.f);
        clear(kColorBufferBit);
        disable(kScissorTest);
    }
};

constexpr const char* kRed = "255,0,0";
constexpr const char* kBlue = "0,0,255";
constexpr const char* kBlack = "0,0,0";

} // namespace picturetest
