// The library tool's commands on host files: create, list, extract, scramble and bind.
// Each returns 0 when done or 1 when it failed, and writes its messages to `err`, one line each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kltool {

struct CreateArgs {
  std::filesystem::path out;
  std::vector<std::filesystem::path> files;  // members in this order, named by their file names
  uint16_t seed = 0;                         // 0: plain
  uint32_t entries_per_block = 0;            // 0: one directory block
};
int Create(const CreateArgs& args, std::ostream& err);

int List(const std::filesystem::path& library, std::ostream& out, std::ostream& err);

struct ExtractArgs {
  std::filesystem::path library;
  std::vector<std::string> members;  // empty: all
  std::filesystem::path dir = ".";
};
int Extract(const ExtractArgs& args, std::ostream& err);

// Rewrites a library with another seed (0 unscrambles), keeping its members in order.
int Scramble(const std::filesystem::path& in, const std::filesystem::path& out, uint16_t seed,
             std::ostream& err);

struct BindArgs {
  std::filesystem::path library;
  std::filesystem::path out;
  std::string program_name;  // empty: the output's file name
  bool ignore_command_line = false;
};
int Bind(const BindArgs& args, std::ostream& err);

// toflc: an FLC animation from PNG frames of one size (toflc_command.cpp).
int ToFlc(const std::vector<std::filesystem::path>& pngs, const std::filesystem::path& out,
          std::ostream& err);

}  // namespace kltool
