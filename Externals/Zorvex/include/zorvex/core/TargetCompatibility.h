#pragma once
// Which animation target kinds may stand in for one another: 110 rows of 110
// bits, bit (a, b) set when a target of kind a is accepted where kind b is
// asked for. Built once, on first use, and never changed afterwards.
#include <bitset>
#include <cstddef>
#include <stdexcept>

class TargetCompatibility
{
public:
	static const std::size_t KIND_COUNT = 110;
	typedef std::bitset<KIND_COUNT> Row;

	struct Table
	{
		Row rows[KIND_COUNT];
	};

	// The shared table (a guarded one-time initialisation).
	static const Table& GetTable()
	{
		static const Table table = Build();
		return table;
	}

	// Bit (a, b). A kind above 109 throws std::out_of_range: the animation
	// code only passes kinds of its own enumeration.
	static bool Test(std::size_t a, std::size_t b)
	{
		if (a >= KIND_COUNT)
			throw std::out_of_range("TargetCompatibility::Test: kind out of range");
		return GetTable().rows[a].test(b);
	}

private:
	static Table Build()
	{
		// Groups of kinds that are all compatible with each other (first, last).
		static const std::size_t groups[][2] = {
			{1, 4}, {5, 9}, {10, 13}, {21, 25}, {89, 93}, {94, 98}, {99, 103}, {105, 109},
		};
		Table t;
		for (std::size_t i = 0; i < KIND_COUNT; ++i)
			t.rows[i].set(i);
		for (const auto& g : groups)
			for (std::size_t a = g[0]; a <= g[1]; ++a)
				for (std::size_t b = g[0]; b <= g[1]; ++b)
					if (a != b)
						t.rows[a].set(b);
		return t;
	}
};
