#pragma once
// The fuzz input read front to back as little-endian values; past its end
// every value reads as 0 and byte runs come out short.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"

namespace fuzzsupport {

class InputReader
{
public:
  InputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  // Whether every byte has been read.
  bool Empty() const { return m_pos >= m_size; }
  zorvex::u8 U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  zorvex::u16 U16() { return zorvex::u16(U8() | (U8() << 8)); }
  zorvex::u32 U32() { return zorvex::u32(U16()) | (zorvex::u32(U16()) << 16); }
  zorvex::f32 F32()
  {
    const zorvex::u32 bits = U32();
    zorvex::f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  zorvex::core::vector3df Vec() { return {F32(), F32(), F32()}; }
  // The bytes not read yet, as text up to the first NUL.
  std::string Rest() const
  {
    return m_pos < m_size ? std::string(reinterpret_cast<const char*>(m_data + m_pos), m_size - m_pos).c_str()
                          : std::string();
  }
  std::vector<zorvex::u8> Bytes(std::size_t count)
  {
    std::vector<zorvex::u8> bytes;
    while (count-- && m_pos < m_size)
      bytes.push_back(m_data[m_pos++]);
    return bytes;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

} // namespace fuzzsupport
