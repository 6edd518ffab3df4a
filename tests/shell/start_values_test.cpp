#include "shell/start_values.hpp"

#include <gtest/gtest.h>

namespace calderix {
namespace {

TEST(StartValues, LocaleNamesBecomeLanguageTags) {
  struct Case {
    const char* name;
    const char* tag;
  };
  const Case cases[] = {
      {"en_GB.UTF-8", "en-GB"},
      {"de_DE@euro", "de-DE"},
      {"en_US.utf8", "en-US"},
      {"fr", "fr"},
      {"es_419.UTF-8", "es-419"},
      {"ast_ES.UTF-8", "ast-ES"},
      {"EN_gb", "en-GB"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
      {"en_GB\"><script>", ""},
      {"e1_GB", ""},
      {"en_GBR", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(locale_tag(c.name), c.tag) << c.name;
}

TEST(StartValues, TheFirstSetVariableDecidesTheTimeLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_time;
    const char* lang;
    const char* tag;
  };
  const Case cases[] = {
      {"", "en_GB.UTF-8", "en_US.UTF-8", "en-GB"},
      {"", "", "de_DE.UTF-8", "de-DE"},
      {"fr_FR.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "fr-FR"},
      {"", "C.UTF-8", "de_DE.UTF-8", ""},  // C time format: the browser's default
      {"", "", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(time_locale_tag(c.lc_all, c.lc_time, c.lang), c.tag) << c.lc_time;
}

TEST(StartValues, TheLocaleGoesIntoTheDocumentHead) {
  EXPECT_EQ(with_start_values("<html><head><title>x</title></head></html>", "en-GB"),
            "<html><head><meta name=\"calderix-locale\" content=\"en-GB\" /><title>x</title></head></html>");
  EXPECT_EQ(with_start_values("<html><head></head></html>", ""),
            "<html><head><meta name=\"calderix-locale\" content=\"\" /></head></html>");
  EXPECT_EQ(with_start_values("<p>no head</p>", "en-GB"), "<p>no head</p>");
  EXPECT_EQ(with_start_values("<head></head>", "en\"GB"), "<head><meta name=\"calderix-locale\" content=\"enGB\" /></head>");
}

}  // namespace
}  // namespace calderix
