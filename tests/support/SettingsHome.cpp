/*
 * Gives a test its own configuration folder by changing the process environment. Every change goes
 * through SetEnv, which remembers a variable's value before its first change, and the destructor
 * puts those values back before it deletes the folder.
 */
#include "SettingsHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr const char* kVariables[] = {"QUENDAL_ENDPOINT_URL", "QUENDAL_NET_ID", "QUENDAL_NAMESPACE_BASE",
                                      "QUENDAL_CA_FILE",      "QUENDAL_CONFIG", "QUENDAL_DEVICE"};

// Keeps an unset variable (nullopt) apart from one set to an empty string, so that Put can restore
// either.
std::optional<std::string> Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void Put(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

}  // namespace

SettingsHome::SettingsHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quendal-settings-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so pattern then holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  m_dir = pattern;
  SetEnv("XDG_CONFIG_HOME", m_dir);
  for (const char* name : kVariables) SetEnv(name, std::nullopt);
}

SettingsHome::~SettingsHome() {
  for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) Put(it->first, it->second);
  std::error_code error;
  // The overload with an error code reports failure without a filesystem_error, which must not
  // leave a destructor.
  std::filesystem::remove_all(m_dir, error);
}

void SettingsHome::WriteSettings(const std::string& text) const {
  std::filesystem::create_directories(m_dir + "/quendal");
  std::ofstream(FilePath(), std::ios::binary) << text;
}

std::string SettingsHome::WriteFile(const std::string& name, const std::string& text) const {
  const std::string path = m_dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void SettingsHome::SetEnv(const std::string& name, const std::optional<std::string>& value) {
  bool seen = false;
  for (const auto& saved : m_saved) seen = seen || saved.first == name;
  // Only the first value is kept: setting a variable twice still restores what the test found.
  if (!seen) m_saved.emplace_back(name, Get(name));
  Put(name, value);
}

}  // namespace testsupport
