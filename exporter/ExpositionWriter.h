// Writes metric families in the text exposition format: each family's HELP and TYPE lines
// once, before its samples, and each sample with its labels escaped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace exporter {

enum class MetricType { kGauge, kCounter };

using Labels = std::vector<std::pair<std::string_view, std::string_view>>;

class ExpositionWriter {
 public:
  // Starts a family; the samples that follow belong to it. name is a valid metric name.
  void Family(std::string_view name, MetricType type, std::string_view help);
  // value is a sample value's text (SampleValueText, SampleValueOf).
  void Sample(const Labels& labels, std::string_view value);

  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
  std::string m_family;
};

}  // namespace exporter
