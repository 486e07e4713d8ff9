// A settings home of its own for a test: a temporary folder as XDG_CONFIG_HOME, with the
// QUENDAL_* variables unset, for the life of the object. The environment is put back as it
// was afterwards, and the folder removed. Children started meanwhile inherit it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SettingsHome {
 public:
  SettingsHome();
  ~SettingsHome();
  SettingsHome(const SettingsHome&) = delete;
  SettingsHome& operator=(const SettingsHome&) = delete;

  const std::string& Dir() const { return m_dir; }
  // Dir()/quendal/quendal.toml, the file the programs read.
  std::string FilePath() const { return m_dir + "/quendal/quendal.toml"; }
  // Writes text as the settings file.
  void WriteSettings(const std::string& text) const;
  // Writes text as Dir()/name and returns its path.
  std::string WriteFile(const std::string& name, const std::string& text) const;
  // Sets (or, with nullopt, unsets) a variable until the object goes.
  void SetEnv(const std::string& name, const std::optional<std::string>& value);

 private:
  std::string m_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;  // first value of each
};

}  // namespace testsupport
