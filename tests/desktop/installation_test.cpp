#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "desktop/installation.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

// Only a source besides dpkg's status file makes the package one an apt source offers.
TEST(Installation, PolicyAnswerNamesAnAptSource) {
  struct Case {
    const char* name;
    const char* policy;
    bool offered;
  };
  // A leading number can't tell the rows apart. In the bare-number case "1 100" is a version
  // followed by its priority, while "500 file:/srv/debs" is a priority followed by its source.
  const Case cases[] = {
      {"installed from a file",
       "calderix:\n  Installed: 0.1.0\n  Candidate: 0.1.0\n  Version table:\n *** 0.1.0 100\n"
       "        100 /var/lib/dpkg/status\n",
       false},
      {"installed from a source",
       "calderix:\n  Installed: 0.1.0\n  Candidate: 0.1.0\n  Version table:\n *** 0.1.0 500\n"
       "        500 http://apt.example.org/calderix bookworm/main amd64 Packages\n"
       "        100 /var/lib/dpkg/status\n",
       true},
      {"a local folder as the source",
       "calderix:\n  Installed: 2\n  Candidate: 3\n  Version table:\n     3 500\n        500 file:/srv/debs ./ Packages\n"
       " *** 2 100\n        100 /var/lib/dpkg/status\n",
       true},
      {"bare-number versions alone", "calderix:\n  Version table:\n *** 2 100\n     1 100\n        100 /var/lib/dpkg/status\n",
       false},
      {"not known to apt", "", false},
      {"a source line above the table", "calderix:\n        500 http://apt.example.org Packages\n  Version table:\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_names_apt_source(c.policy), c.offered) << c.name;
}

// apt-cache itself is asked (here a stand-in that prints a recorded answer); a failing or missing
// apt-cache means no source.
TEST(Installation, AptCacheIsAskedWhetherASourceOffersThePackage) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const fs::path fakes = fs::path(src) / "tests" / "fakes" / "apt";
  InstallPlaces places{"/usr/bin/calderix", "/var/lib/dpkg/info", fakes / "apt-cache"};
  struct Case {
    const char* fixture;
    const char* status;
    bool offered;
  };
  // The same recorded answer goes from true to false when the exit status is 100, so the printed
  // text does not count after a failure.
  const Case cases[] = {
      {"policy-package-file.txt", "0", false},
      {"policy-apt-source.txt", "0", true},
      {"policy-apt-source.txt", "100", false},
  };
  for (const auto& c : cases) {
    ::setenv("FAKE_APT_POLICY", (fakes / c.fixture).c_str(), 1);
    ::setenv("FAKE_APT_STATUS", c.status, 1);
    EXPECT_EQ(apt_source_offers(places), c.offered) << c.fixture << " exit " << c.status;
  }
  ::unsetenv("FAKE_APT_POLICY");
  ::unsetenv("FAKE_APT_STATUS");
  // A path with no file behind it and an empty path must both give a plain false; an exception
  // would fail the test.
  places.apt_cache = fakes / "no-such-apt-cache";
  EXPECT_FALSE(apt_source_offers(places));
  places.apt_cache.clear();
  EXPECT_FALSE(apt_source_offers(places));
}

}  // namespace
}  // namespace calderix::desktop
