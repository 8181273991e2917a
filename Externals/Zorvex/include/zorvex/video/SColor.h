#pragma once
// Colour value types: SColor holds four bytes red, green, blue, alpha in memory
// order (as a little-endian word: alpha << 24 | blue << 16 | green << 8 | red);
// SColorf holds four floats.
#include <cmath>
#include <cstring>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace video {

class SColor
{
public:
	SColor() : color(0) {}

	// Channels are given as alpha, red, green, blue; each is taken modulo 256.
	SColor(u32 a, u32 r, u32 g, u32 b) { set(a, r, g, b); }

	// From the word as it lies in memory (little-endian: red in the low byte).
	explicit SColor(u32 word) : color(word) {}

	u32 getAlpha() const { return (color >> 24) & 0xff; }
	u32 getRed() const { return color & 0xff; }
	u32 getGreen() const { return (color >> 8) & 0xff; }
	u32 getBlue() const { return (color >> 16) & 0xff; }

	void set(u32 a, u32 r, u32 g, u32 b)
	{
		color = ((a & 0xff) << 24) | ((b & 0xff) << 16) | ((g & 0xff) << 8) | (r & 0xff);
	}
	void set(u32 word) { color = word; }

	void setAlpha(u32 a) { color = (color & 0x00ffffffu) | ((a & 0xff) << 24); }
	void setRed(u32 r) { color = (color & 0xffffff00u) | (r & 0xff); }
	void setGreen(u32 g) { color = (color & 0xffff00ffu) | ((g & 0xff) << 8); }
	void setBlue(u32 b) { color = (color & 0xff00ffffu) | ((b & 0xff) << 16); }

	// Channel by memory position: 0 red, 1 green, 2 blue, 3 alpha.
	u32 getByte(u32 index) const { return (color >> ((index & 3) * 8)) & 0xff; }

	bool operator==(const SColor& o) const { return color == o.color; }
	bool operator!=(const SColor& o) const { return color != o.color; }

	// The four channels as bytes in memory order (red, green, blue, alpha).
	void toBytes(u8* out) const
	{
		out[0] = static_cast<u8>(getRed());
		out[1] = static_cast<u8>(getGreen());
		out[2] = static_cast<u8>(getBlue());
		out[3] = static_cast<u8>(getAlpha());
	}

	u32 color;
};

static_assert(sizeof(SColor) == 4, "SColor is one 32-bit word");

class SColorf
{
public:
	SColorf() : r(0.f), g(0.f), b(0.f), a(0.f) {}
	SColorf(f32 red, f32 green, f32 blue, f32 alpha = 1.f) : r(red), g(green), b(blue), a(alpha) {}

	// Each byte divided by 255, channel for channel.
	explicit SColorf(SColor c)
	{
		const f32 inv = 1.0f / 255.0f;
		r = static_cast<f32>(c.getRed()) * inv;
		g = static_cast<f32>(c.getGreen()) * inv;
		b = static_cast<f32>(c.getBlue()) * inv;
		a = static_cast<f32>(c.getAlpha()) * inv;
	}

	// Each channel times 255, truncated toward zero; only the low 8 bits count, so
	// values outside 0..1 wrap. Values that are not finite or too large give 0.
	SColor toSColor() const
	{
		return SColor(toByte(a), toByte(r), toByte(g), toByte(b));
	}

	void setR(f32 v) { r = v; }
	void setG(f32 v) { g = v; }
	void setB(f32 v) { b = v; }
	void setA(f32 v) { a = v; }
	f32 getRed() const { return r; }
	f32 getGreen() const { return g; }
	f32 getBlue() const { return b; }
	f32 getAlpha() const { return a; }

	bool operator==(const SColorf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
	bool operator!=(const SColorf& o) const { return !(*this == o); }

	f32 r;
	f32 g;
	f32 b;
	f32 a;

private:
	static u32 toByte(f32 v)
	{
		const f64 scaled = std::trunc(static_cast<f64>(v) * 255.0);
		if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
			return 0;
		return static_cast<u32>(static_cast<u64>(static_cast<s64>(scaled)) & 0xff);
	}
};

} // namespace video
} // namespace zorvex
