// Frame against reference picture.
#include "PictureCompare.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ImageFileWriters.h"

namespace testsupport {

namespace {

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
  // The temporary stream is closed at the end of this statement, so the file is complete when
  // MatchesReferencePicture reads it back.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

std::vector<std::uint8_t> PackRgbRows(const std::uint8_t* data, int pitch, int width, int height)
{
    // The bytes beyond this in each source row are padding and are skipped: at width 5 and pitch
    // 16, 15 bytes are copied.
    const std::size_t row = std::size_t(width) * 3;
    std::vector<std::uint8_t> rgb(row * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + std::size_t(y) * row, data + std::size_t(y) * std::size_t(pitch), row);
    return rgb;
}

std::vector<std::uint8_t> RgbToTga(const std::uint8_t* rgb, int width, int height)
{
  TgaFile tga;
  tga.width = std::uint16_t(width);
  tga.height = std::uint16_t(height);
  tga.depth = 24;
  // Bit 0x20 marks the top row as first, the order of the incoming pixels; ReadTgaRgb tests the
  // same bit.
  tga.descriptor = 0x20;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  tga.pixels.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i)
  {
    // TGA stores blue, green, red, so the outer two channels change places.
    tga.pixels[i * 3 + 0] = rgb[i * 3 + 2];
    tga.pixels[i * 3 + 1] = rgb[i * 3 + 1];
    tga.pixels[i * 3 + 2] = rgb[i * 3 + 0];
  }
  return WriteTga(tga);
}

std::vector<std::uint8_t> ReadTgaRgb(const std::vector<std::uint8_t>& file, int& width, int& height)
{
  // The header takes 18 bytes; type 2 is uncompressed true colour. A file refused here leaves
  // width and height untouched.
  if (file.size() < 18 || file[2] != 2 || file[16] != 24)
    return {};
  width = file[12] | (file[13] << 8);
  height = file[14] | (file[15] << 8);
  // Byte 0 is the length of an identification field between header and pixels.
  const std::size_t offset = 18 + file[0];
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
  if (file.size() < offset + bytes)
    return {};
  std::vector<std::uint8_t> rgb(bytes);
  const bool topFirst = (file[17] & 0x20) != 0;
  for (int y = 0; y < height; ++y)
  {
    // In a bottom-first file of height 4, output row 0 comes from stored row 3.
    const int sy = topFirst ? y : height - 1 - y;
    for (int x = 0; x < width; ++x)
    {
      const std::uint8_t* p = &file[offset + (std::size_t(sy) * std::size_t(width) + std::size_t(x)) * 3];
      std::uint8_t* q = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  return rgb;
}

::testing::AssertionResult MatchesReferencePicture(const std::uint8_t* rgb, int width, int height,
                                                   const std::string& referencePath, const std::string& actualPath)
{
  const std::vector<std::uint8_t> actual = RgbToTga(rgb, width, height);
  // Written before any check, so the frame is there to look at whichever check fails.
  writeFile(actualPath, actual);
  if (std::getenv("DRIVON_UPDATE_GL_REFERENCE"))
    writeFile(referencePath, actual);

  std::ifstream in(referencePath, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure() << "missing reference " << referencePath;
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // These stay 0 when the header is refused, and the message then says 0 x 0.
  int w = 0, h = 0;
  const std::vector<std::uint8_t> reference = ReadTgaRgb(file, w, h);
  if (w != width || h != height || reference.empty())
    return ::testing::AssertionFailure() << "reference " << referencePath << " is " << w << " x " << h
                                         << ", the frame " << width << " x " << height;
  int differing = 0;
  const int total = width * height;
  for (int i = 0; i < total; ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(reference[std::size_t(i) * 3 + c]) - int(rgb[std::size_t(i) * 3 + c])) > 8)
      {
        ++differing;
        // One channel off by more than 8 is enough, and the pixel counts once.
        break;
      }
  // The division rounds down: 320 x 240 allows 768 differing pixels, while a frame under 100
  // pixels allows none.
  if (differing > total / 100)
    return ::testing::AssertionFailure() << differing << " of " << total << " pixels differ; actual frame written to "
                                         << actualPath;
  return ::testing::AssertionSuccess();
}

} // namespace testsupport
