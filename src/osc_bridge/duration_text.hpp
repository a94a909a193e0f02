#pragma once
#include <chrono>
#include <string>

namespace sivra::osc_bridge {

// A duration for a log line: from 1 s up as seconds with up to nine decimals ("2.016514s"),
// below that as milliseconds with up to six ("512.3ms"); trailing zeros and a bare decimal
// point are left out ("2s", "500ms").
std::string duration_text(std::chrono::nanoseconds d);

} // namespace sivra::osc_bridge
