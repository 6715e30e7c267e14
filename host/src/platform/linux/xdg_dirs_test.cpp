/*
 * Checks that the three lookups choose their folder by the same rules: each case sets or unsets
 * the variable and HOME, then expects either the variable's own value or a home followed by the
 * folder under it.
 */
#include "platform/user_dirs.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace platform {
namespace {

void set_env(const char* name, const std::optional<std::string>& value) {
  value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

TEST(XdgDirs, DataConfigAndCacheHomeFollowTheSameRules) {
  // The account's home from the password database, which the lookups use when HOME is unset or not
  // absolute.
  const std::string account_home = ::getpwuid(::getuid())->pw_dir;
  const struct {
    const char* variable;
    const char* under_home;
    Result<std::string> (*lookup)();
  } dirs[] = {{"XDG_DATA_HOME", "/.local/share", xdg_data_home},
              {"XDG_CONFIG_HOME", "/.config", xdg_config_home},
              {"XDG_CACHE_HOME", "/.cache", xdg_cache_home}};
  struct Case {
    std::optional<std::string> value, home;
    std::string expected_home;  // the expected folder is this plus under_home; empty: the value itself
  };
  // An empty value is not absolute, so it is passed over like a relative one and HOME decides; a
  // relative HOME is passed over for the account's home.
  const Case cases[] = {
      {"/given/here", "/home/fish", ""},
      {"relative/ignored", "/home/fish", "/home/fish"},
      {"", "/home/fish", "/home/fish"},
      {std::nullopt, "/home/fish", "/home/fish"},
      {std::nullopt, std::nullopt, account_home},
      {std::nullopt, "not/absolute", account_home},
  };
  for (const auto& dir : dirs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(dir.variable) + "=" + c.value.value_or("<unset>") + " HOME=" +
                   c.home.value_or("<unset>"));
      set_env(dir.variable, c.value);
      set_env("HOME", c.home);
      Result<std::string> got = dir.lookup();
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, c.expected_home.empty() ? *c.value : c.expected_home + dir.under_home);
    }
  }
}

}  // namespace
}  // namespace platform
