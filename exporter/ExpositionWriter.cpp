/*
 * Appends families and samples to one growing string. Family stores the name that later Sample
 * calls print, so it has to be called first.
 */
#include "ExpositionWriter.h"

#include "ExpositionText.h"

namespace exporter {

void ExpositionWriter::Family(std::string_view name, MetricType type, std::string_view help) {
  m_family = name;
  m_text += "# HELP ";
  m_text += name;
  m_text += ' ';
  m_text += EscapeHelpText(help);
  m_text += "\n# TYPE ";
  m_text += name;
  m_text += type == MetricType::kCounter ? " counter\n" : " gauge\n";
}

void ExpositionWriter::Sample(const Labels& labels, std::string_view value) {
  m_text += m_family;
  // In family up, a label device of a gives up{device="a"} 1; without labels the braces are left
  // out.
  if (!labels.empty()) {
    m_text += '{';
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) m_text += ',';
      m_text += labels[i].first;
      m_text += "=\"";
      m_text += EscapeLabelValue(labels[i].second);
      m_text += '"';
    }
    m_text += '}';
  }
  m_text += ' ';
  m_text += value;
  m_text += '\n';
}

}  // namespace exporter
