/*
 * Takes the smaller of two limits, the affinity mask and the control group quota, as the number of
 * processors to use. For the quota, hierarchies picks the groups out of /proc/self/cgroup and
 * mount_of finds where each hierarchy is mounted. smallest_quota then climbs from the group's
 * folder to the mount point and asks quota_of_folder at each level. A missing file, an odd number
 * or an unlimited group becomes none on the way, and none does not lower the count.
 */
#include "os/processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>
#include <vector>

#include "os/small_file.h"

namespace orvo::os {
namespace {

// The files read here are a few bytes; mountinfo may list thousands of
// mounts.
constexpr size_t kSmallFile = 4096;
constexpr size_t kListFile = 4 << 20;

// The pieces are views into `text`, which must outlive them. Empty pieces are kept: "a,,b" gives
// three, and "" gives one.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// Strict, so "max", "1e5" and "" are none. "-1" is a number here and is turned down by ratio.
std::optional<long long> whole_number(std::string_view text) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<double> ratio(long long quota, long long period) {
  // v1 writes -1 for no quota, and a period of 0 cannot be divided by.
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<double>(quota) / static_cast<double>(period);
}

// A mountinfo field with its octal escapes ("\040" for a blank) undone.
std::string unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three more characters must follow the backslash. "\040" runs through 0, 4 and 32, the code
    // of a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        const char c = field[i + k];
        octal = octal && c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    // Reached too by a backslash without three octal digits after it, which is kept as it stands.
    out += field[i];
  }
  return out;
}

// Compares whole names, so "cpuset,cpuacct" does not list "cpu".
bool lists(std::string_view comma_list, std::string_view name) {
  const auto items = split(comma_list, ',');
  return std::find(items.begin(), items.end(), name) != items.end();
}

// `v2` goes on to choose both the mount type and the names of the quota files.
struct Hierarchy {
  bool v2 = false;
  std::string group;  // the process's group, from /proc/self/cgroup
};

// `point` is where the mount appears in the file tree; `root` is the folder of the hierarchy that
// appears there.
struct Mount {
  std::string point, root;
};

// Where the hierarchy is mounted: cgroup2 for v2, a cgroup mount with the
// cpu controller for v1.
std::optional<Mount> mount_of(std::string_view mountinfo, bool v2) {
  for (std::string_view line : split(mountinfo, '\n')) {
    const auto fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    // The number of optional fields before "-" varies, so the type and options are counted from
    // the dash. Four entries from it on and five before it make the indexes used below valid.
    if (dash == fields.end() || fields.end() - dash < 4 || dash - fields.begin() < 5) continue;
    const std::string_view type = dash[1], options = dash[3];
    // Reads as: for v2 a wrong type, for v1 a wrong type or no cpu controller.
    if (v2 ? type != "cgroup2" : type != "cgroup" || !lists(options, "cpu")) continue;
    return Mount{unescaped(fields[4]), unescaped(fields[3])};
  }
  return std::nullopt;
}

// The groups of /proc/self/cgroup that may hold a processor quota.
std::vector<Hierarchy> hierarchies(std::string_view cgroup) {
  std::vector<Hierarchy> out;
  for (std::string_view line : split(cgroup, '\n')) {
    const size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    // Only the first two colons separate fields; later ones belong to the group's path.
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view group = line.substr(second + 1);
    // The v2 line has the form "0::/path". Named v1 hierarchies without the cpu controller are
    // passed over.
    if (id == "0" && controllers.empty()) {
      out.push_back({true, std::string(group)});
    } else if (lists(controllers, "cpu")) {
      out.push_back({false, std::string(group)});
    }
  }
  return out;
}

std::optional<double> quota_of_folder(const std::string& folder, bool v2) {
  if (v2) {
    const auto text = read_small_file(folder + "/cpu.max", kSmallFile);
    return text ? cpu_max_quota(*text) : std::nullopt;
  }
  const auto quota = read_small_file(folder + "/cpu.cfs_quota_us", kSmallFile);
  const auto period = read_small_file(folder + "/cpu.cfs_period_us", kSmallFile);
  if (!quota || !period) return std::nullopt;
  const auto q = whole_number(trimmed(*quota)), p = whole_number(trimmed(*period));
  return q && p ? ratio(*q, *p) : std::nullopt;
}

// The smallest quota from the group's folder up to the mount's own.
std::optional<double> smallest_quota(const std::string& root, const Mount& mount,
                                     std::string_view group, bool v2) {
  // The mount shows the hierarchy from its root on; a group outside that
  // part cannot be read here.
  std::string_view below = group;
  if (mount.root != "/") {
    if (!below.starts_with(mount.root)) return std::nullopt;
    below.remove_prefix(mount.root.size());
    // The cut must fall between path parts. With the root "/docker/abc", "/docker/abc/inner"
    // leaves "/inner", but "/docker/abcd" leaves "d" and is refused.
    if (!below.empty() && below.front() != '/') return std::nullopt;
  }
  while (below.ends_with('/')) below.remove_suffix(1);
  std::optional<double> smallest;
  for (;;) {
    std::string folder = root + mount.point;
    folder += below;
    if (const auto q = quota_of_folder(folder, v2); q && (!smallest || *q < *smallest))
      smallest = q;
    // Empty stands for the mount's own folder, which has been read by now, so the climb ends after
    // it.
    if (below.empty()) return smallest;
    // Drops the last part: "/a/b", "/a", then "".
    below = below.substr(0, below.rfind('/'));
  }
}

size_t affinity_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // 0 means the calling thread, so threads with different masks can get different answers.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

}  // namespace

std::optional<double> cpu_max_quota(std::string_view text) {
  const auto parts = split(trimmed(text), ' ');
  // "max 100000" passes this count and fails at whole_number; "max" alone stops here.
  if (parts.size() != 2) return std::nullopt;
  const auto quota = whole_number(parts[0]), period = whole_number(parts[1]);
  return quota && period ? ratio(*quota, *period) : std::nullopt;
}

std::optional<double> quota_processors(const std::string& root) {
  const auto cgroup = read_small_file(root + "/proc/self/cgroup", kListFile);
  const auto mountinfo = read_small_file(root + "/proc/self/mountinfo", kListFile);
  if (!cgroup || !mountinfo) return std::nullopt;
  std::optional<double> smallest;
  for (const Hierarchy& h : hierarchies(*cgroup)) {
    const auto mount = mount_of(*mountinfo, h.v2);
    // A hierarchy that is not mounted is skipped, and the others still count.
    if (!mount) continue;
    if (const auto q = smallest_quota(root, *mount, h.group, h.v2);
        q && (!smallest || *q < *smallest))
      smallest = q;
  }
  return smallest;
}

size_t usable_processors() {
  // hardware_concurrency may return 0, hence the floor of 1.
  size_t n = std::max<size_t>(affinity_processors(), 1);
  // The quota can only lower the count: with 8 processors 1.5 gives 2 and 0.5 gives 1, while 12.0
  // leaves 8.
  if (const auto quota = quota_processors())
    n = std::min(n, std::max<size_t>(static_cast<size_t>(std::ceil(*quota)), 1));
  return n;
}

}  // namespace orvo::os
