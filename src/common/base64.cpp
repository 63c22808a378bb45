/*
 * Base64 on OpenSSL's EVP block functions. encode sizes its buffer at four characters per started
 * group of three bytes, and the other three functions build on it or on the block decoder: the URL
 * form rewrites encode's output, decode re-encodes what it decoded to refuse non-canonical text,
 * and decode_lenient pads the text itself so the decoder sees whole groups, then cuts the output
 * to the whole bytes the original characters hold.
 */
#include "common/base64.h"

#include <openssl/evp.h>

namespace qsa::base64 {

std::string encode(std::string_view bytes) {
  // Four characters per started group of three: 5 bytes give 4 * (7 / 3) = 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string encode_url(std::string_view bytes) {
  std::string out = encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  // A canonical padded text is a multiple of four long; the empty case returns early, before
  // text.back() and text[size - 2] are read.
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  // EVP_DecodeBlock skips leading and trailing blanks and counts padding as zero bytes; the
  // re-encoding below refuses every text that is not exactly the canonical form.
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  std::size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text[text.size() - 2] == '=') ++padding;
  // "QQ==" decodes to 3 bytes with the padding counted as zeros; two '=' cut that to 1 byte.
  out.resize(static_cast<std::size_t>(written) - padding);
  if (encode(out) != text) return std::nullopt;
  return out;
}

std::optional<std::string> decode_lenient(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.find_first_not_of(kAlphabet) != std::string_view::npos) return std::nullopt;
  // Zero digits ("A") complete the last group; only the whole bytes of the text are kept.
  std::string padded(text);
  // Pads up to a multiple of four: 6 characters get 2 'A's, 8 get none.
  padded.append((4 - padded.size() % 4) % 4, 'A');
  std::string out(padded.size() / 4 * 3, '\0');
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(padded.data()),
                  static_cast<int>(padded.size()));
  // Each character carries 6 bits, so 6 characters hold 36 bits, or 4 whole bytes; the zero-filled
  // tail is cut off.
  out.resize(text.size() * 6 / 8);
  return out;
}

}  // namespace qsa::base64
