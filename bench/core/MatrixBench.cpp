// Matrix product and inverse, against plain reference implementations run in
// the same program: a triple-loop product and a Gauss-Jordan inverse.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

#include "zorvex/core/CMatrix4.h"

using zorvex::f32;
using zorvex::core::matrix4;

namespace {

// Times matrix4's product and inverse and their plain counterparts on matching inputs, since each
// pair builds its operands from the same seeds. One further case multiplies by a
// default-constructed matrix. Inputs and results pass through DoNotOptimize on every iteration,
// which keeps the compiler from folding the work away or hoisting it out of the loop.
matrix4 sampleMatrix(f32 seed)
{
	matrix4 m(matrix4::EM4CONST_NOTHING);
	// Indices 0, 5, 10 and 15 are the diagonal; adding 4 to a sine term within 3 of zero keeps
	// them positive.
	for (int i = 0; i < 16; ++i)
		m[i] = std::sin(seed + static_cast<f32>(i) * 0.7f) * 3.0f + (i % 5 == 0 ? 4.0f : 0.0f);
	return m;
}

// Elements are stored column by column, at column * 4 + row. r must not overlap a or b, which are
// still being read while it is written.
void referenceProduct(const f32* a, const f32* b, f32* r)
{
	for (int c = 0; c < 4; ++c)
		for (int row = 0; row < 4; ++row) {
			f32 sum = 0.f;
			for (int k = 0; k < 4; ++k)
				sum += a[k * 4 + row] * b[c * 4 + k];
			r[c * 4 + row] = sum;
		}
}

// Gauss-Jordan elimination with partial pivoting.
bool referenceInverse(const f32* in, f32* out)
{
	// The left half is the input, the right half the identity; reducing the left to the identity
	// turns the right into the inverse.
	double a[4][8];
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) {
			a[r][c] = in[c * 4 + r];
			a[r][c + 4] = r == c ? 1.0 : 0.0;
		}
	for (int col = 0; col < 4; ++col) {
		int pivot = col;
		for (int r = col + 1; r < 4; ++r)
			if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
				pivot = r;
		// With no usable pivot the matrix is treated as singular, and out is left untouched.
		if (std::fabs(a[pivot][col]) < 1e-12)
			return false;
		if (pivot != col)
			for (int c = 0; c < 8; ++c)
				std::swap(a[pivot][c], a[col][c]);
		const double inv = 1.0 / a[col][col];
		for (int c = 0; c < 8; ++c)
			a[col][c] *= inv;
		for (int r = 0; r < 4; ++r)
			if (r != col) {
				// Saved first because the loop below changes a[r][col] itself.
				const double f = a[r][col];
				for (int c = 0; c < 8; ++c)
					a[r][c] -= f * a[col][c];
			}
	}
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			out[c * 4 + r] = static_cast<f32>(a[r][c + 4]);
	return true;
}

void BM_MatrixProduct(benchmark::State& state)
{
	matrix4 a = sampleMatrix(0.1f), b = sampleMatrix(1.3f);
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(b);
		matrix4 r = a * b;
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_MatrixProduct);

void BM_MatrixProductIdentityFlag(benchmark::State& state)
{
	matrix4 a = sampleMatrix(0.1f), id;
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(id);
		matrix4 r = a * id;
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_MatrixProductIdentityFlag);

void BM_ReferenceProduct(benchmark::State& state)
{
	matrix4 a = sampleMatrix(0.1f), b = sampleMatrix(1.3f);
	f32 r[16];
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(b);
		referenceProduct(a.M, b.M, r);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ReferenceProduct);

void BM_MatrixInverse(benchmark::State& state)
{
	matrix4 a = sampleMatrix(0.4f);
	matrix4 out(matrix4::EM4CONST_NOTHING);
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		bool ok = a.getInverse(out);
		benchmark::DoNotOptimize(ok);
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_MatrixInverse);

void BM_ReferenceInverse(benchmark::State& state)
{
	matrix4 a = sampleMatrix(0.4f);
	f32 out[16];
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		bool ok = referenceInverse(a.M, out);
		benchmark::DoNotOptimize(ok);
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_ReferenceInverse);

} // namespace
