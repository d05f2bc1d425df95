// Reads the tables of a Markdown document: each row with the headings it stands under, its
// cells split at unescaped "|" and trimmed, so a test can compare a document with the tables
// of the program it describes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kesto::testing {

struct MarkdownRow {
  std::string section;     // the last "## " heading above the row
  std::string subsection;  // the last "### " heading under it, or empty
  int line = 0;            // 1-based line number, for messages
  std::vector<std::string> cells;
};

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The body rows of every table (the heading row and the "---" row are left out).
inline std::vector<MarkdownRow> MarkdownTableRows(const std::string& document) {
  std::vector<MarkdownRow> rows;
  std::string section, subsection;
  std::istringstream in(document);
  std::string line;
  bool in_code = false, after_rule = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.starts_with("```")) in_code = !in_code;
    if (in_code) continue;
    if (line.starts_with("## ")) section = Trim(line.substr(3)), subsection.clear();
    if (line.starts_with("### ")) subsection = Trim(line.substr(4));
    if (!line.starts_with("|")) {
      after_rule = false;
      continue;
    }
    if (line.starts_with("|---") || line.starts_with("| ---")) {
      after_rule = true;
      continue;
    }
    if (!after_rule) continue;  // the heading row of a table
    MarkdownRow row{section, subsection, number, {}};
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
        cell += '|';
        ++i;
      } else if (line[i] == '|') {
        row.cells.push_back(Trim(cell));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// The text between the first pair of backticks of a cell, or empty.
inline std::string FirstCode(const std::string& cell) {
  const size_t open = cell.find('`');
  if (open == std::string::npos) return {};
  const size_t close = cell.find('`', open + 1);
  if (close == std::string::npos) return {};
  return cell.substr(open + 1, close - open - 1);
}

// Every text between backticks in a cell.
inline std::vector<std::string> AllCodes(const std::string& cell) {
  std::vector<std::string> codes;
  for (size_t open = cell.find('`'); open != std::string::npos;) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    codes.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return codes;
}

}  // namespace kesto::testing
