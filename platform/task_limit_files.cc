#include "platform/task_limit_files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace solvarium {
namespace platform {

namespace {

// A mounted hierarchy: the group mounted (its path in the hierarchy) and
// where.
struct Mount {
  std::string root;
  std::string point;
};

// A mountinfo path with its octal escapes ("\040" for a blank) undone.
std::string unescaped(const std::string& text) {
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string code = text.substr(i + 1, 3);
    if (text[i] == '\\' && code.size() == 3 && code.find_first_not_of("01234567") == std::string::npos) {
      path += static_cast<char>(std::stoi(code, nullptr, 8));
      i += 3;
    } else {
      path += text[i];
    }
  }
  return path;
}

// True when the comma-separated `list` holds `word`.
bool listHolds(const std::string& list, const std::string& word) {
  return ("," + list + ",").find("," + word + ",") != std::string::npos;
}

// The mounts of the pids hierarchies: v1 ones ("cgroup" with the pids
// option) and v2 ones ("cgroup2").
void pidsMounts(std::vector<Mount>& v1, std::vector<Mount>& v2) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, word;
    fields >> id >> parent >> device >> root >> point;
    while (fields >> word && word != "-") {
    }
    std::string type, source, options;
    fields >> type >> source >> options;
    const Mount mount{unescaped(root), unescaped(point)};
    if (type == "cgroup" && listHolds(options, "pids")) v1.push_back(mount);
    if (type == "cgroup2") v2.push_back(mount);
  }
}

// The least pids.max from `group` up to the root of the hierarchy mounted
// at `mount`; `least` when none is less.
unsigned long leastUnder(const Mount& mount, const std::string& group, unsigned long least) {
  if (mount.root != "/" && group.compare(0, mount.root.size(), mount.root) != 0) return least;
  std::string path = mount.root == "/" ? group : group.substr(mount.root.size());
  for (;;) {
    const unsigned long limit = limitInFile(mount.point + path + "/pids.max");
    if (limit != 0 && (least == 0 || limit < least)) least = limit;
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/") return least;
    path.erase(slash);
  }
}

}  // namespace

unsigned long limitInFile(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word.empty() || word[0] < '0' || word[0] > '9') return 0;
  return std::strtoul(word.c_str(), nullptr, 10);
}

unsigned long cgroupPidsMax() {
  std::vector<Mount> v1, v2;
  pidsMounts(v1, v2);
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  unsigned long least = 0;
  while (std::getline(in, line)) {
    // "hierarchy:controllers:path"; v2's is "0::path".
    const std::string::size_type first = line.find(':');
    const std::string::size_type second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
    if (!unified && !listHolds(controllers, "pids")) continue;
    for (const Mount& mount : unified ? v2 : v1) least = leastUnder(mount, group, least);
  }
  return least;
}

}  // namespace platform
}  // namespace solvarium
