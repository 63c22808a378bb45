#include "common/errors.h"

#include "common/secrets.h"
#include "common/text.h"

namespace qsa {

namespace {

// what() is a C string: a NUL inside the message would end it early.
std::string whole(std::string message) {
  for (std::size_t at = message.find('\0'); at != std::string::npos;
       at = message.find('\0', at + 4)) {
    message.replace(at, 1, "\\x00");
  }
  return message;
}

}  // namespace

Error::Error(const std::string& message) : std::runtime_error(whole(secrets::mask(message))) {}

ServiceError::ServiceError(std::string service, int status, const std::string& message,
                           const std::string& body)
    : RuntimeError(message),
      service_(std::move(service)),
      status_(status),
      body_(secrets::mask(body)) {}

std::string excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return escape_controls(text);
  std::size_t cut = limit;
  // Step back over UTF-8 continuation bytes so the excerpt stays valid text.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return escape_controls(text.substr(0, cut)) + "...";
}

}  // namespace qsa
