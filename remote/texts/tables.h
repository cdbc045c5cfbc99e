// The explanatory tables: what the local environment cannot do (with the
// reason and a way around it), and how the server's isolated environment
// differs from this computer. Fixed texts in a fixed order.
#pragma once

#include <string>
#include <vector>

namespace remote {

struct LimitTopic {
  std::string key;
  std::string title;
  std::string reason;
  std::string workaround;
};

struct EnvRow {
  std::string label;
  std::string server;  // the server's isolated environment
  std::string local;   // this computer
};

const std::vector<LimitTopic>& limits_topics();  // 12 topics
const std::vector<EnvRow>& env_table();          // 10 rows

}  // namespace remote
