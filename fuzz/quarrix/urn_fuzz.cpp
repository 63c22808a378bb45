// URN texts come from outside callers: any input must parse or raise InvalidArgument, and a
// parsed URN must give back its text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/errors.h"
#include "quarrix/urn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto urn = qsa::quarrix::Urn::from_string(text);
    if (urn->to_string() != text) __builtin_trap();
    if (const auto* dataset = dynamic_cast<const qsa::quarrix::DatasetUrn*>(urn.get())) {
      (void)dataset->get_data_platform_urn().platform_name();
      (void)qsa::quarrix::DatasetUrn::from_string(*urn);
    }
  } catch (const qsa::InvalidArgument&) {
  }
  return 0;
}
