// Renders the GUI's built-in font image: a 128 x 128, 4-bit, uncompressed
// Windows bitmap with a palette of 5 colours, written as a C++ byte array.
//
// Layout read by the bitmap font loader: pixel 0 of the first row has the
// upper-left marker colour, pixel 1 the lower-right marker colour and pixel 2
// the background. Every glyph cell k (character 32 + k) is framed by an
// upper-left marker at its rectangle's upper-left corner and a lower-right
// marker just past its lower-right corner. Cells 0-94 hold ASCII 32-126,
// cells 95-224 the font's glyphs of the codes 127-256 where it has them, and
// cells 225-246 the skin's icons, drawn from the font's arrow, check, cross
// and triangle glyphs.
//
// Usage: zorvex_builtin_font_generator <font.ttf> <output.cpp> [image.bmp]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr int Size = 128;
constexpr int Columns = 18;
constexpr int CellCount = 247;
// Horizontal and vertical cell pitch; a glyph rectangle is CellWidth x
// CellHeight, the column after it holds the lower-right marker.
constexpr int CellPitchX = 7;
constexpr int CellWidth = 6;
constexpr int CellHeight = 9;
constexpr int Baseline = 7;
constexpr int GlyphPixelSize = 9;

enum Colour : std::uint8_t
{
  UpperLeft = 0,
  LowerRight = 1,
  Background = 2,
  Ink = 3,
  HalfInk = 4
};

// Blue, green, red, reserved.
constexpr std::uint8_t Palette[5][4] = {
    {0, 255, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}, {128, 128, 128, 0}};

// Code points tried in turn for each icon cell (225-246).
const std::vector<std::vector<FT_ULong>> IconGlyphs = {
    {0x25B2},         // window maximise: up triangle
    {0x25C6, 0x25CA}, // window restore: diamond
    {0x2715, 0x00D7}, // window close: cross
    {0x25BC},         // window minimise: down triangle
    {0x2191, 0x25B2}, // cursor up
    {0x2193, 0x25BC}, // cursor down
    {0x2190, 0x25C0}, // cursor left
    {0x2192, 0x25B6}, // cursor right
    {0x2713, 0x2714}, // check box checked
    {0x25BC},         // drop down
    {0x25B4, 0x25B2}, // small cursor up
    {0x25BE, 0x25BC}, // small cursor down
    {0x25CF, 0x2022}, // radio button checked
    {0x25C2, 0x25C0}, // more left
    {0x25B8, 0x25B6}, // more right
    {0x25B4, 0x25B2}, // more up
    {0x25BE, 0x25BC}, // more down
    {0x25E2, 0x25E2}, // window resize: lower-right triangle
    {0x25B8, 0x25B6}, // expand
    {0x25BE, 0x25BC}, // collapse
    {0x25AB, 0x25A1}, // file
    {0x25AA, 0x25A0}, // directory
};

struct Image
{
  std::uint8_t pixels[Size][Size];

  Image() { std::memset(pixels, Background, sizeof(pixels)); }
};

// Draws the rendered bitmap with its upper-left corner at (x, y), inside the
// cell only and never over the cell's upper-left marker.
void blit(Image& image, const FT_Bitmap& bitmap, int cellX, int cellY, int x, int y)
{
  for (unsigned row = 0; row < bitmap.rows; ++row)
    for (unsigned col = 0; col < bitmap.width; ++col)
    {
      const int px = x + int(col);
      const int py = y + int(row);
      if (px < cellX || px >= cellX + CellWidth || py < cellY || py >= cellY + CellHeight)
        continue;
      if (px == cellX && py == cellY)
        continue;
      const std::uint8_t coverage = bitmap.buffer[row * unsigned(bitmap.pitch) + col];
      if (coverage >= 128)
        image.pixels[py][px] = Ink;
      else if (coverage >= 64)
        image.pixels[py][px] = HalfInk;
    }
}

bool render(FT_Face face, FT_ULong code, int pixelSize)
{
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0)
    return false;
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0)
    return false;
  return FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
         FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

void drawCharacter(Image& image, FT_Face face, FT_ULong code, int cellX, int cellY)
{
  if (!render(face, code, GlyphPixelSize))
    return;
  const FT_GlyphSlot slot = face->glyph;
  blit(image, slot->bitmap, cellX, cellY, cellX + slot->bitmap_left, cellY + Baseline - slot->bitmap_top);
}

// An icon: the first of its glyphs the font has, at the largest size that
// fits the cell below the marker row, centred.
void drawIcon(Image& image, FT_Face face, const std::vector<FT_ULong>& codes, int cellX, int cellY)
{
  for (FT_ULong code : codes)
    for (int pixelSize = 12; pixelSize >= 4; --pixelSize)
    {
      if (!render(face, code, pixelSize))
        break;
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      if (int(bitmap.width) > CellWidth - 1 || int(bitmap.rows) > CellHeight - 1)
        continue;
      const int x = cellX + 1 + (CellWidth - 1 - int(bitmap.width)) / 2;
      const int y = cellY + 1 + (CellHeight - 1 - int(bitmap.rows)) / 2;
      blit(image, bitmap, cellX, cellY, x, y);
      return;
    }
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::vector<std::uint8_t> encodeBitmap(const Image& image)
{
  const std::uint32_t dataOffset = 14 + 40 + 5 * 4;
  const std::uint32_t rowBytes = Size / 2;
  const std::uint32_t dataSize = rowBytes * Size;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put32(out, dataOffset + dataSize);
  put32(out, 0);
  put32(out, dataOffset);
  put32(out, 40);
  put32(out, Size);
  put32(out, Size); // positive: rows stored bottom-up
  put16(out, 1);
  put16(out, 4);
  put32(out, 0); // uncompressed
  put32(out, dataSize);
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 5);
  put32(out, 5);
  for (const auto& entry : Palette)
    out.insert(out.end(), entry, entry + 4);
  for (int y = Size - 1; y >= 0; --y)
    for (int x = 0; x < Size; x += 2)
      out.push_back(std::uint8_t((image.pixels[y][x] << 4) | image.pixels[y][x + 1]));
  return out;
}

bool writeSource(const std::vector<std::uint8_t>& bytes, const char* path)
{
  std::FILE* file = std::fopen(path, "w");
  if (!file)
    return false;
  std::fprintf(file, "// Generated by zorvex_builtin_font_generator from DejaVu Sans Mono; do not edit.\n"
                     "namespace zorvex::gui::detail {\n"
                     "extern const unsigned char BuiltInFontImage[%zu];\n"
                     "const unsigned char BuiltInFontImage[%zu] = {\n",
               bytes.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(file, "%u,%s", unsigned(bytes[i]), (i % 24 == 23) ? "\n" : "");
  std::fprintf(file, "\n};\n} // namespace zorvex::gui::detail\n");
  return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: %s <font.ttf> <output.cpp> [image.bmp]\n", argv[0]);
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0)
  {
    std::fprintf(stderr, "cannot open the font %s\n", argv[1]);
    return 1;
  }

  Image image;
  for (int k = 0; k < CellCount; ++k)
  {
    const int cellX = (k % Columns) * CellPitchX;
    const int cellY = (k / Columns) * CellHeight;
    const FT_ULong code = FT_ULong(32 + k);
    if (k >= 225)
      drawIcon(image, face, IconGlyphs[std::size_t(k - 225)], cellX, cellY);
    else if (code != 32 && !(code >= 127 && code < 160))
      drawCharacter(image, face, code, cellX, cellY);
    image.pixels[cellY][cellX] = UpperLeft;
    image.pixels[cellY + CellHeight][cellX + CellWidth] = LowerRight;
  }
  // The colour key of the first row: pixel 1 names the lower-right marker
  // colour, pixel 2 the background (both inside the empty space cell).
  image.pixels[0][1] = LowerRight;
  image.pixels[0][2] = Background;

  FT_Done_Face(face);
  FT_Done_FreeType(library);

  const std::vector<std::uint8_t> bytes = encodeBitmap(image);
  if (bytes.size() != 8266)
  {
    std::fprintf(stderr, "unexpected image size %zu\n", bytes.size());
    return 1;
  }
  if (argc > 3)
  {
    std::FILE* bmp = std::fopen(argv[3], "wb");
    if (!bmp || std::fwrite(bytes.data(), 1, bytes.size(), bmp) != bytes.size() || std::fclose(bmp) != 0)
      return 1;
  }
  return writeSource(bytes, argv[2]) ? 0 : 1;
}
