#pragma once
// 2D size value type.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {

template <class T>
class dimension2d
{
public:
	dimension2d() : Width(0), Height(0) {}
	dimension2d(T width, T height) : Width(width), Height(height) {}

	// Conversion between instances (for example s32 and u32 sizes).
	template <class U>
	explicit dimension2d(const dimension2d<U>& other)
		: Width(static_cast<T>(other.Width)), Height(static_cast<T>(other.Height))
	{
	}

	bool operator==(const dimension2d<T>& o) const { return Width == o.Width && Height == o.Height; }
	bool operator!=(const dimension2d<T>& o) const { return !(*this == o); }

	T getArea() const { return Width * Height; }

	T Width;
	T Height;
};

typedef dimension2d<f32> dimension2df;
typedef dimension2d<s32> dimension2di;
typedef dimension2d<u32> dimension2du;

} // namespace core
} // namespace zorvex
