/*
 * Reads the dynamic section of ELF files straight from disk and walks their dependencies depth
 * first. NeededLibraries extracts one file's needed names and run path; LibrariesInLoadOrder calls
 * it for each library it finds, starting from what the process has loaded. No library is loaded
 * here: the result is a list of paths.
 */
#include "platform/LibraryOrder.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

namespace platform {

namespace {
// A short read or bad offset gives false and leaves the stream failed, so later reads through it
// fail too.
template <class T>
bool ReadAt(std::ifstream& in, uint64_t offset, T& out) {
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&out), sizeof out));
}

// Clears the stream first, since an earlier string may have run into the file's end and seeks
// would then fail.
std::string StringAt(std::ifstream& in, uint64_t offset) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  std::string s;
  std::getline(in, s, '\0');
  return in ? s : std::string();
}

// A 64-bit x86 shared object, whose header is read into `eh`.
bool SharedObjectHeader(std::ifstream& in, ElfW(Ehdr)& eh) {
  // The entry size is checked too, because the program headers are later read in steps of the
  // local structure's size.
  return ReadAt(in, 0, eh) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
         eh.e_machine == EM_X86_64 && eh.e_type == ET_DYN && eh.e_phentsize == sizeof(ElfW(Phdr));
}

bool IsSharedObject(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ElfW(Ehdr) eh{};
  return SharedObjectHeader(in, eh);
}

// The folders of the objects this process has loaded, and their file names.
struct Loaded {
  std::vector<std::string> folders;
  std::set<std::string> names;
};

Loaded LoadedObjects() {
  Loaded l;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& loaded = *static_cast<Loaded*>(data);
        // The main program is listed with an empty name. Returning 0 lets the iteration go on.
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::filesystem::path p(info->dlpi_name);
        loaded.names.insert(p.filename().string());
        const std::string folder = p.parent_path().string();
        if (!folder.empty() && std::find(loaded.folders.begin(), loaded.folders.end(), folder) == loaded.folders.end())
          loaded.folders.push_back(folder);
        return 0;
      },
      &l);
  return l;
}
}  // namespace

std::vector<std::string> NeededLibraries(const std::string& path, std::vector<std::string>* runPath) {
  std::ifstream in(path, std::ios::binary);
  ElfW(Ehdr) eh{};
  if (!SharedObjectHeader(in, eh)) return {};
  std::vector<ElfW(Phdr)> loads;
  ElfW(Phdr) dynamic{};
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    ElfW(Phdr) ph{};
    if (!ReadAt(in, eh.e_phoff + uint64_t{i} * sizeof ph, ph)) return {};
    if (ph.p_type == PT_LOAD) loads.push_back(ph);
    if (ph.p_type == PT_DYNAMIC) dynamic = ph;
  }
  // The string table is named by its address once loaded: its place in the
  // file comes from the segment that holds it.
  auto fileOffset = [&loads](uint64_t address, uint64_t& offset) {
    for (const auto& ph : loads)
      if (address >= ph.p_vaddr && address < ph.p_vaddr + ph.p_filesz) {
        // With p_vaddr 0x2000 and p_offset 0x1000, address 0x2350 lies at 0x1350 in the file.
        offset = address - ph.p_vaddr + ph.p_offset;
        return true;
      }
    return false;
  };
  // Only offsets are collected at first, as the string table's entry may come after the names that
  // refer to it.
  std::vector<uint64_t> needed, paths;
  uint64_t strtab = 0;
  for (uint64_t at = 0; at + sizeof(ElfW(Dyn)) <= dynamic.p_filesz; at += sizeof(ElfW(Dyn))) {
    ElfW(Dyn) d{};
    if (!ReadAt(in, dynamic.p_offset + at, d) || d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
    if (d.d_tag == DT_RUNPATH || d.d_tag == DT_RPATH) paths.push_back(d.d_un.d_val);
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
  }
  uint64_t table = 0;
  if (!fileOffset(strtab, table)) return {};
  std::vector<std::string> names;
  for (uint64_t n : needed)
    if (std::string s = StringAt(in, table + n); !s.empty()) names.push_back(s);
  if (runPath) {
    const std::string origin = std::filesystem::path(path).parent_path().string();
    for (uint64_t n : paths) {
      std::string list = StringAt(in, table + n);
      // Splits at colons and skips empty parts. For /a/b.so, "$ORIGIN/../lib:/opt/x" gives
      // /a/../lib and /opt/x.
      for (size_t from = 0; from <= list.size();) {
        size_t to = list.find(':', from);
        if (to == std::string::npos) to = list.size();
        std::string folder = list.substr(from, to - from);
        if (folder.rfind("$ORIGIN", 0) == 0) folder = origin + folder.substr(7);
        if (!folder.empty()) runPath->push_back(folder);
        from = to + 1;
      }
    }
  }
  return names;
}

std::vector<std::string> LibrariesInLoadOrder(const std::string& path) {
  const Loaded loaded = LoadedObjects();
  // Libraries are told apart by file name alone, so a loaded name is skipped whatever its folder.
  std::set<std::string> seen = loaded.names;
  std::vector<std::string> order;
  std::function<void(const std::string&)> visit = [&](const std::string& file) {
    std::vector<std::string> runPath;
    const std::vector<std::string> needed = NeededLibraries(file, &runPath);
    for (const std::string& name : needed) {
      // Marked before the recursion, which ends cycles and lists a shared dependency once. A name
      // not found stays marked and is not searched for again.
      if (!seen.insert(name).second) continue;
      // The run path of the file in hand comes before the loaded folders; it is not passed on to
      // dependencies.
      std::vector<std::string> folders = runPath;
      folders.insert(folders.end(), loaded.folders.begin(), loaded.folders.end());
      for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        // Only a shared object of this process's kind counts as found.
        if (!IsSharedObject(candidate)) continue;
        // Needs go first: if path needs b and b needs c, the order is c, b. The path itself is not
        // listed.
        visit(candidate);
        order.push_back(candidate);
        break;
      }
    }
  };
  visit(path);
  return order;
}

}  // namespace platform
