#include "common/log.h"

#include <gtest/gtest.h>

#include "common/secrets.h"

namespace {

TEST(Log, LevelsParseInAnyCase) {
  EXPECT_EQ(qsa::log::parse_level("DEBUG"), spdlog::level::debug);
  EXPECT_EQ(qsa::log::parse_level("Warning"), spdlog::level::warn);
  EXPECT_EQ(qsa::log::parse_level("error"), spdlog::level::err);
  EXPECT_EQ(qsa::log::parse_level("nonsense"), spdlog::level::info);
}

TEST(Log, CaptureSeesPlaceholdersFilledInOrder) {
  qsa::log::Capture capture;
  qsa::log::info("Registering logical table for {}", "urn:x");
  qsa::log::debug("{} then {}", 1, 2);
  EXPECT_NE(capture.text().find("info quarrix_semantic_agent Registering logical table for urn:x"),
            std::string::npos);
  EXPECT_NE(capture.text().find("1 then 2"), std::string::npos);
}

TEST(Log, NamedLoggerKeepsItsOwnLevel) {
  qsa::log::Capture capture;
  auto parser = qsa::log::named("sql_parser");
  EXPECT_EQ(parser, qsa::log::named("sql_parser"));
  parser->set_level(spdlog::level::err);
  parser->warn("hidden");
  parser->error("shown");
  EXPECT_EQ(capture.text().find("hidden"), std::string::npos);
  EXPECT_NE(capture.text().find("error sql_parser shown"), std::string::npos);
}

TEST(Log, EveryLineIsOneLineWithSecretsMaskedOnEveryLogger) {
  qsa::secrets::add("pa55word");
  qsa::log::Capture capture;
  qsa::log::info("Registering logical table for {}",
                 "urn:x\n2026-01-01 00:00:00.000 error [quarrix_semantic_agent] forged");
  qsa::log::warning("{}", std::string("cut\0short", 9));
  qsa::log::error("login failed: {}", "{\"password\":\"pa55word\"}");
  qsa::log::named("sql_parser")->error("token pa55word\r\x1b[2K");
  qsa::secrets::remove("pa55word");
  EXPECT_EQ(capture.text(),
            "info quarrix_semantic_agent Registering logical table for "
            "urn:x\\n2026-01-01 00:00:00.000 error [quarrix_semantic_agent] forged\n"
            "warning quarrix_semantic_agent cut\\x00short\n"
            "error quarrix_semantic_agent login failed: {\"password\":\"****\"}\n"
            "error sql_parser token ****\\r\\x1b[2K\n");
}

}  // namespace
