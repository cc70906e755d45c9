/*
 * Looks up text settings, the environment first and the build's value second; both named getters
 * go through read_setting.
 */
#include "update/settings.h"

#include <cstdlib>

#include "build_settings.h"

namespace update {

std::string read_setting(const char* env_name, const char* build_value) noexcept {
  try {
    if (const char* v = std::getenv(env_name)) return v;
    // std::string cannot be built from a null pointer, so that case becomes empty text.
    return build_value ? build_value : "";
  } catch (...) {
    return {};
  }
}

std::string api_base_url() noexcept {
  return read_setting("SORVELLA_API_BASE_URL", SORVELLA_BUILD_API_BASE_URL);
}

std::string home_url() noexcept {
  return read_setting("SORVELLA_HOME_URL", SORVELLA_BUILD_HOME_URL);
}

}  // namespace update
