// What resolving the settings gave, as text that a table of cases compares at once.
#pragma once

#include <string>

#include "Settings.h"

namespace configtest {

// $FILE in a text stands for the settings file, $DIR for the settings home.
std::string Expand(std::string text, const std::string& file, const std::string& dir);

// "error: " and the message, or "" when the settings resolved.
std::string ErrorOf(const config::CommandLineSettings& given);

// One line a variable: "NAME TYPE device=D port=P group=G offset=O length=L (SOURCE)".
std::string DescribeVariables(const config::Settings& settings);

// DescribeVariables of the built-in three, which stand first in every list.
extern const std::string kBuiltIns;

}  // namespace configtest
