#pragma once
// Settings of the build (generated build_settings.h), each overridden at run
// time by its environment variable when that is set. Reading never fails:
// any error gives empty text.

#include <string>

namespace update {

// The environment variable `env_name` when set (even to empty text), else the
// build's value.
std::string read_setting(const char* env_name, const char* build_value) noexcept;

// SORVELLA_API_BASE_URL: base URL of the update server.
std::string api_base_url() noexcept;
// SORVELLA_HOME_URL: the home page shown in the About window.
std::string home_url() noexcept;

}  // namespace update
