/*
 * Fills 16 bytes from std::random_device, four bytes per draw, sets the version and variant bits,
 * then writes them as 8-4-4-4-12 hex groups.
 */
#include "common/uuid.h"

#include <random>

namespace qsa {

std::string uuid4() {
  std::random_device random;
  unsigned char bytes[16];
  for (int i = 0; i < 16; i += 4) {
    auto word = random();
    for (int j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  // Byte 6's high nibble becomes 4 and byte 8's top two bits become 10, so the text reads
  // xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace qsa
