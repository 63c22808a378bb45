/*
 * Turns one SQL text into its joins as dataset URN texts. extract_joins parses the text and
 * returns lower-cased full table names, each listed once, plus joins given as indices into that
 * list. Each name becomes one URN from the bare platform name, an optional instance prefix, the
 * encoded name and ",PROD". The join indices are then mapped to those URNs in place. Any exception
 * from extraction is logged at debug and returned as null joins with a reason, so no SQL text
 * makes the function throw.
 */
#include "sql_lineage/sql_lineage.h"

#include <exception>
#include <memory>
#include <string_view>

#include "common/log.h"
#include "common/text.h"
#include "quarrix/urn.h"
#include "sql_lineage/join_extractor.h"
#include "sql_lineage/tokenizer.h"

namespace qsa::sql_lineage {

namespace {

constexpr std::string_view kPlatformUrnPrefix = "urn:quarrix:dataPlatform:";
constexpr std::string_view kInstanceUrnPrefix = "urn:quarrix:dataPlatformInstance:(";

// The logger is looked up once and kept in a function-local static, whose first initialisation the
// language makes thread-safe.
spdlog::logger& parser_logger() {
  static const std::shared_ptr<spdlog::logger> logger = log::named(kLoggerName);
  return *logger;
}

std::string platform_name(const std::string& platform) {
  // "urn:quarrix:dataPlatform:snowflake" gives "snowflake"; any other text is taken as the name
  // unchanged.
  if (platform.starts_with(kPlatformUrnPrefix)) return platform.substr(kPlatformUrnPrefix.size());
  return platform;
}

// "urn:quarrix:dataPlatformInstance:(<platform urn>,<instance>)" gives <instance>; a plain name
// is the instance itself.
std::string instance_name(const std::optional<std::string>& instance) {
  if (!instance) return "";
  const std::string& text = *instance;
  if (!text.starts_with(kInstanceUrnPrefix) || !text.ends_with(")")) return text;
  // The search starts after "(", so the first comma found ends the platform URN. For
  // "urn:quarrix:dataPlatformInstance:(urn:quarrix:dataPlatform:x,inst)" this gives "inst"; the
  // length size - comma - 2 leaves out the closing ")".
  const std::size_t comma = text.find(',', kInstanceUrnPrefix.size());
  if (comma == std::string::npos) return text;
  return text.substr(comma + 1, text.size() - comma - 2);
}

}  // namespace

LineageResult parse_sql_lineage(const std::string& sql, const std::string& platform,
                                const std::optional<std::string>& platform_instance,
                                const std::optional<std::string>& default_db,
                                const std::optional<std::string>& default_schema) {
  Extraction extraction;
  // SqlError is a plain struct rather than a std::exception, so it needs its own handler. The
  // second handler catches every other std::exception, such as an allocation failure.
  try {
    extraction = extract_joins(sql, NameDefaults{default_db, default_schema});
  } catch (const SqlError& e) {
    std::string reason = e.reason + " at offset " + std::to_string(e.offset);
    parser_logger().debug("Cannot read the SQL text: {}", reason);
    return {std::nullopt, std::move(reason)};
  } catch (const std::exception& e) {
    std::string reason = std::string("parser failure: ") + e.what();
    parser_logger().debug("Cannot read the SQL text: {}", reason);
    return {std::nullopt, std::move(reason)};
  }

  const std::string instance = instance_name(platform_instance);
  const std::string prefix =
      "urn:quarrix:dataset:(" + std::string(kPlatformUrnPrefix) + platform_name(platform) + ",";
  std::vector<std::string> urns;
  urns.reserve(extraction.tables.size());
  for (const auto& name : extraction.tables) {
    // The instance goes in front of the table name with a dot: "inst" and "db.sch.t" give
    // "inst.db.sch.t". An empty instance adds no dot.
    std::string qualified = instance;
    if (!qualified.empty()) qualified += ".";
    qualified += name;
    std::string urn = prefix;
    // Table names are already lower-case; lower-casing here also covers the instance part.
    urn.append(quarrix::encode_dataset_name(ascii_lower(qualified))).append(",PROD)");
    urns.push_back(std::move(urn));
  }

  std::vector<JoinInfo> joins;
  joins.reserve(extraction.joins.size());
  for (const auto& join : extraction.joins) {
    JoinInfo info;
    // urns is built in the same order as extraction.tables, so a table index is also its URN
    // index.
    for (int id : join.left) info.left_tables.push_back(urns[static_cast<std::size_t>(id)]);
    for (int id : join.right) info.right_tables.push_back(urns[static_cast<std::size_t>(id)]);
    joins.push_back(std::move(info));
  }
  // An empty error text marks success.
  return {std::move(joins), ""};
}

}  // namespace qsa::sql_lineage
