// The whole text of a settings file or of a tag list it imports.
#pragma once

#include <string>

namespace config {

// The file's bytes, less a UTF-8 byte order mark at its start (spreadsheets and some editors
// write one). Only a regular file is read: a FIFO or a device would block the program or feed
// it without end. Throws SettingsError "PATH: cannot be read: WHY".
std::string ReadSettingsText(const std::string& path);

}  // namespace config
