#pragma once
// Comparison of a rendered frame with a stored reference picture (a 24-bit
// TGA): every channel within 8, at most 1 % of the pixels off. With the
// environment variable DRIVON_UPDATE_GL_REFERENCE set the reference is
// rewritten from the frame first.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// A 24-bit TGA of RGB pixels (top row first).
std::vector<std::uint8_t> RgbToTga(const std::uint8_t* rgb, int width, int height);
// The RGB pixels (top row first) of a raw 24-bit TGA; empty when it is not one.
std::vector<std::uint8_t> ReadTgaRgb(const std::vector<std::uint8_t>& file, int& width, int& height);

// The first `height` rows of `width` RGB pixels of an image whose rows are
// `pitch` bytes apart (a screenshot's), packed top row first.
std::vector<std::uint8_t> PackRgbRows(const std::uint8_t* data, int pitch, int width, int height);

// rgb: width x height RGB pixels, top row first. The frame is also written
// to actualPath so that a failure can be looked at.
::testing::AssertionResult MatchesReferencePicture(const std::uint8_t* rgb, int width, int height,
                                                   const std::string& referencePath, const std::string& actualPath);

} // namespace testsupport
