// The tunnel over standard input and output, the far end of a container
// tunnel: run for one target, it connects under the rules (directly or
// through an upstream proxy) and answers with one line, "OK" or "ERR " and
// the reason (its line feeds written as blanks; also when no thread could
// be started to carry the input). After "OK" it carries the
// connection: input to the target, whose sending side is shut when the input
// ends, and the target to output, each block written as it comes, until the
// target ends. Gives whether it connected.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "web/host/rules.h"
#include "web/net/resolver.h"

namespace browser::proxy {

bool stdio_tunnel(const host::WebRules& rules, std::string_view host, uint16_t port,
                  std::optional<std::string_view> upstream, int in = 0, int out = 1,
                  const web::net::Resolver& resolver = web::net::system_resolver());

}  // namespace browser::proxy
